// The host parser and its helpers (URL Standard, "Hosts (domains and IP
// addresses)").
#pragma once

#include <string>
#include <string_view>

namespace url::detail {

// The host parser: on success writes the serialized host to `out` and
// returns true. `input` is valid UTF-8.
bool host_parse(std::string_view input, bool is_opaque, std::string& out);

// "domain to ASCII" with beStrict = false, writing into `out`.
bool domain_to_ascii_lenient(std::string_view domain, std::string& out);

}   // namespace url::detail
