#pragma once
// The navigation decision's table of addresses, shared by the decision's own
// test (on every platform) and the Linux content rules' test, which must stop
// exactly the loads it sends elsewhere. Rows about the portal are written for
// whatever host this build serves: "{portal}" stands for it, and a few marks
// for the ways an address can disguise it (see spell_out).

#include "navigation_policy.hpp"
#include "portal.hpp"

#include "common/address_road.hpp"

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace navigation_cases {

// What the window does with a web address: shows it, or hands it to the
// browser. Addresses of other schemes are never sent to the browser.
enum class Decision { allow, external };

// The shell's road for `target`, over the program's allow-list.
inline Decision decide_navigation(const url::Url& target) {
    return shell::road_of(sorvel::navigation_allowed_hosts(), target) == shell::Road::browser ? Decision::external
                                                                                              : Decision::allow;
}

struct Case {
    const char* address;
    Decision expected;
    const char* why;
};

// The portal's host as an address may write it:
//   {portal}  as it is            {PORTAL}  in capitals
//   {wide}    in full-width forms {percent} its first letter percent-encoded
//   {tab}     with a tab after its first character
//   {other}   under another top-level domain
inline std::string spell_out(std::string_view address) {
    const std::string host(sorvel::PORTAL_HOST);
    std::string capitals, wide, percent, tab;
    for (unsigned char c : host) {
        capitals += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        // U+FF01..U+FF5E mirror ASCII 0x21..0x7E; a full stop stays one.
        if (c > 0x20 && c < 0x7F && c != '.') {
            const unsigned code = 0xFF01 + (c - 0x21);
            wide += static_cast<char>(0xE0 | (code >> 12));
            wide += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            wide += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            wide += static_cast<char>(c);
        }
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(host.at(0)));
    percent = escaped + host.substr(1);
    tab = host.substr(0, 1) + '\t' + host.substr(1);
    const std::string stem = host.substr(0, host.rfind('.'));
    const std::string other_domain = stem + (host.ends_with(".org") ? ".net" : ".org");

    std::string out(address);
    const std::pair<std::string_view, const std::string&> marks[] = {{"{portal}", host}, {"{PORTAL}", capitals},
                                                                     {"{wide}", wide},   {"{percent}", percent},
                                                                     {"{tab}", tab},     {"{other}", other_domain}};
    for (const auto& [mark, spelling] : marks)
        for (auto at = out.find(mark); at != std::string::npos; at = out.find(mark, at + spelling.size()))
            out.replace(at, mark.size(), spelling);
    return out;
}

inline constexpr auto allow = Decision::allow;
inline constexpr auto external = Decision::external;

inline const Case cases[] = {
    {"https://{portal}/sorvel/?app=1", allow, "the start address"},
    {"http://{portal}/sorvel/?app=1", allow, "plain http is treated like https"},
    {"https://www.{portal}/sorvel/", allow, "the www host"},
    {"https://{PORTAL}/Sorvel/", allow, "upper case is lowered by the parser"},
    {"https://{portal}:8443/x#frag", allow, "port, path and fragment play no part"},
    {"https://student:secret@{portal}/", allow, "user info before the portal host"},
    {"https:\\\\{portal}\\sorvel", allow, "backslashes are slashes in web URLs"},
    {"https://{wide}/", allow, "full-width letters map to ASCII"},
    {"https://{percent}/", allow, "percent-encoded letters are decoded in the host"},
    {"https://{tab}/", allow, "a tab inside the host is removed"},
    {"https://accounts.google.com/o/oauth2/v2/auth?client_id=x", allow, "Google's sign-in host"},
    {"https://www.google.com/", allow, "a subdomain of Google's web domain"},
    {"https://fonts.gstatic.com/s/tajawal/v9/x.woff2", allow, "a subdomain of Google's static domain"},

    {"https://evil.example/", external, "an outside site"},
    {"https://sub.{portal}/", external, "any other subdomain of the portal"},
    {"https://{other}/", external, "the portal's name under another top-level domain"},
    {"https://{portal}.evil.example/", external, "the portal's host followed by another domain"},
    {"https://evil{portal}/", external, "a look-alike ending in the portal's host"},
    {"https://wwwx{portal}/", external, "www without its full stop"},
    {"https://{portal}./", external, "a trailing dot is another host by bytes"},
    {"https://google.com/", external, "Google's bare web domain"},
    {"https://gstatic.com/", external, "Google's bare static domain"},
    {"https://evilgoogle.com/", external, "a look-alike without the full stop"},
    {"https://accounts.google.com.evil.example/", external, "the sign-in host followed by another domain"},
    {"https://{portal}@evil.example/", external, "the portal's name as user info"},
    {"https://evil.example\\@{portal}/", external, "a backslash ends the host of a web URL"},
    {"https://evil.example#@{portal}", external, "the portal's name in the fragment"},
    {"https://evil.example/?{portal}", external, "the portal's name in the query"},
    {"https://evil.example/{portal}/", external, "the portal's name in the path"},
    {"https://evil.example/www.google.com/", external, "a host of Google's in the path"},
    {"https://evil.example/#x.gstatic.com/", external, "a host of Google's in the fragment"},
    {"http://127.0.0.1:47613/", external, "an IPv4 host"},
    {"http://0x7f.1/", external, "hex IPv4 becomes 127.0.0.1"},
    {"http://[::1]/", external, "an IPv6 host"},
    {"https://xn--tavrina-7za.com/", external, "a punycode look-alike"},

    {"mailto:office@{portal}", allow, "mail is the web view's business"},
    {"tel:+962600000000", allow, "telephone numbers too"},
    {"about:blank", allow, "about:"},
    {"data:text/html,hello", allow, "data:"},
    {"blob:https://evil.example/0b7c", allow, "blob:"},
    {"javascript:alert(1)", allow, "javascript:"},
    {"sorvel://localhost/index.html", allow, "the program's local origin on Linux: not the web"},
    {"ftp://evil.example/", allow, "only http and https are checked"},
};

}   // namespace navigation_cases
