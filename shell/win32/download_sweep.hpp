#pragma once
// What the downloads of a run that ended without cleaning up (a crash, a
// kill, a power cut) left in the Downloads folder: its empty reservations
// and marked staging folders, which the common rule tells from a running
// download's and from the student's own (remove_abandoned_downloads). Swept
// once a run for each folder, from the message loop when it has nothing
// else to do, so that the window never waits for a large folder.

namespace shell::win32 {

// Sweeps the shell's Downloads folder (downloads_folder()) soon, unless
// this run did already.
void sweep_abandoned_downloads_soon() noexcept;

}   // namespace shell::win32
