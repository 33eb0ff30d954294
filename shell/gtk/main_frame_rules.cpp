#include "main_frame_rules.hpp"

#include "web_context.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

namespace shell::gtk {
namespace {

constexpr std::array engine_schemes{local_origin_scheme, std::string_view("about"), std::string_view("blob"),
                                    std::string_view("javascript")};

// The rule language has no alternatives ("|") and no counted repetition, so
// each allowed host gets a rule of its own. Its parts:
//   scheme        http or https
//   user info     anything up to an "@", which the engine's serialization
//                 percent-encodes everywhere else in the authority
//   port          digits after a colon
// and then the path's first slash, which closes the host of a web address.
constexpr std::string_view web_start = "^https?://([^/?#@]*@)?";
constexpr std::string_view host_end = "(:[0-9]+)?/";
// Labels in front of a suffix: a host never holds one of these characters.
constexpr std::string_view any_labels = "[^/?#@:]*";

// A host as a literal of the rule language; every byte other than a letter,
// a digit or a hyphen is escaped, so none of them can mean anything else.
std::string literal(std::string_view host) {
    std::string out;
    for (char c : host) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!plain)
            out += '\\';
        out += c;
    }
    return out;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// Only the main frame's documents: frames, images and scripts of other
// hosts load as they always did.
void append_rule(std::string& out, std::string_view url_filter, std::string_view action) {
    if (out.size() > 1)
        out += ',';
    out += R"({"trigger":{"url-filter":)";
    append_json_string(out, url_filter);
    out += R"(,"url-filter-is-case-sensitive":true,"resource-type":["document"],"load-context":["top-frame"]},)";
    out += R"("action":{"type":")";
    out += action;
    out += R"("}})";
}

}   // namespace

std::string main_frame_rules(const AllowedHosts& allowed) {
    constexpr std::string_view let_through = "ignore-previous-rules";
    std::string rules = "[";
    append_rule(rules, ".*", "block");
    for (const std::string& host : allowed.exact)
        append_rule(rules, std::string(web_start) + literal(host) + std::string(host_end), let_through);
    for (const std::string& suffix : allowed.suffixes)
        append_rule(rules, std::string(web_start) + std::string(any_labels) + literal(suffix) + std::string(host_end),
                    let_through);
    for (std::string_view scheme : engine_schemes)
        append_rule(rules, "^" + std::string(scheme) + ":", let_through);
    rules += ']';
    return rules;
}

std::string main_frame_rules_identifier(std::string_view rules) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : rules)
        hash = (hash ^ c) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("main-frame-rules-") + hex;
}

}   // namespace shell::gtk
