#pragma once
// What the fake engine records: every call the backend makes on it, in
// order, and the COM objects of its own still alive.

#include <windows.h>

#include <string>
#include <vector>

namespace fake_engine {

std::vector<std::string>& calls();
// Calls of methods the fake does not implement: the backend was not meant
// to make them. Answered with E_NOTIMPL.
std::vector<std::string>& unexpected_calls();
HRESULT unexpected_call(const char* method);

// Objects made by the fake engine and not yet released to zero.
int& live_objects();

void clear_log();

}   // namespace fake_engine
