#pragma once
// The files of downloads that ended while the engine may still hold one of
// them open: a cancel completes in the engine's own time, after the call has
// returned, and until then its partial file cannot be deleted. Each is
// removed as soon as it can be: at once, then again from the message loop,
// and for a last short while when the program ends. Until its engine files
// are gone the staging folder keeps its held mark, so that what the program
// could not remove is a dead run's marked leftover for the next start.

#include "common/download_files.hpp"

namespace shell::win32 {

void discard_when_released(DownloadFiles files) noexcept;

}   // namespace shell::win32
