#pragma once
// The one way the backend includes the Windows headers. The build defines
// UNICODE, NOMINMAX, WIN32_LEAN_AND_MEAN and Windows 10 as the target, so that
// newer calls are declared; those are still looked up at run time (dpi.cpp),
// so the program starts on older systems too.

#include <windows.h>
