#pragma once
// The origin the shell serves its own pages at (the packaged pages and the
// page for an unreachable address), for the program and both backends. On
// Linux a scheme of the program's own, which the engine hands to the shell;
// on Windows an https address of a host the engine's web-resource filter
// hands to the shell and never to the network. Each build has one of the
// two.

#include <string_view>

#ifdef _WIN32
#define SHELL_LOCAL_ORIGIN_SCHEME "https"
#define SHELL_LOCAL_ORIGIN_HOST "sorvel.localhost"
#else
#define SHELL_LOCAL_ORIGIN_SCHEME "sorvel"
#define SHELL_LOCAL_ORIGIN_HOST "localhost"
#endif

namespace shell {

inline constexpr std::string_view local_origin_scheme = SHELL_LOCAL_ORIGIN_SCHEME;
inline constexpr std::string_view local_origin_host = SHELL_LOCAL_ORIGIN_HOST;
// As an address serializes it: scheme and host, no port, no path.
inline constexpr std::string_view local_origin = SHELL_LOCAL_ORIGIN_SCHEME "://" SHELL_LOCAL_ORIGIN_HOST;
// Its root, the address of the page at "/".
inline constexpr std::string_view local_origin_root = SHELL_LOCAL_ORIGIN_SCHEME "://" SHELL_LOCAL_ORIGIN_HOST "/";

}   // namespace shell

#undef SHELL_LOCAL_ORIGIN_SCHEME
#undef SHELL_LOCAL_ORIGIN_HOST
