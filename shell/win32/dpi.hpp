#pragma once
// Scaling for the display's DPI. The manifest declares no DPI awareness, so
// the process declares it in code, before its first window; the calls for it
// and for per-window DPI are looked up at run time, so that one executable
// runs on every Windows that has them and falls back where it does not.

#include "win32.hpp"

namespace shell::win32 {

// Makes the process per-monitor DPI aware, with the best call the system
// has: per-monitor v2 (Windows 10 1703), per-monitor through shcore (8.1),
// system-wide (Vista). Names the awareness reached. Only the first call
// changes anything; later ones name what it reached.
enum class DpiAwareness { PerMonitorV2, PerMonitor, System, Unaware };
DpiAwareness become_dpi_aware() noexcept;

// The system's DPI: the one a DPI-aware process's new windows start at on
// the primary monitor.
UINT system_dpi() noexcept;

// The DPI the window is drawn at: its monitor's under per-monitor awareness.
UINT dpi_for_window(HWND window) noexcept;

// A size the system measures (SM_CXICON, SM_CXSMICON, ...) as it is at
// `dpi`.
int system_metric_for_dpi(int metric, UINT dpi) noexcept;

// Logical pixels (96 per inch) to physical ones at `dpi`.
int scale_to_dpi(int logical, UINT dpi) noexcept;

// The outer size of a window of these styles whose client area is
// `client_width` x `client_height` physical pixels, frame drawn at `dpi`.
SIZE window_size_for_client(int client_width, int client_height, DWORD style, DWORD ex_style, UINT dpi) noexcept;

}   // namespace shell::win32
