// The navigation decision, on what the URL parser makes of tricky addresses.
// Rows about the portal are written for whatever host this build serves:
// "{portal}" stands for it, and a few marks for the ways an address can
// disguise it (see spell_out).

#include "connecting_page.hpp"
#include "main_frame_rules.hpp"
#include "navigation_policy.hpp"
#include "web_context.hpp"
#include "portal.hpp"
#include "wpt_data.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using sorvel::NavigationDecision;

struct Case {
    const char* address;
    NavigationDecision expected;
    const char* why;
};

// The portal's host as an address may write it:
//   {portal}  as it is            {PORTAL}  in capitals
//   {wide}    in full-width forms {percent} its first letter percent-encoded
//   {tab}     with a tab after its first character
//   {other}   under another top-level domain
std::string spell_out(std::string_view address) {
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

constexpr auto allow = NavigationDecision::allow;
constexpr auto external = NavigationDecision::external;

const Case cases[] = {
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
    {"sorvel://localhost/index.html", allow, "the program's local origin"},
    {"ftp://evil.example/", allow, "only http and https are checked"},
};

TEST(NavigationDecision, Table) {
    std::vector<std::string> failures;
    for (const Case& c : cases) {
        const std::string address = spell_out(c.address);
        auto parsed = url::parse(address);
        if (!parsed) {
            failures.push_back(address + ": does not parse (" + c.why + ")");
            continue;
        }
        if (sorvel::decide_navigation(*parsed) != c.expected)
            failures.push_back(address + " -> host \"" + parsed->hostname() + "\": expected " +
                               (c.expected == allow ? "allow" : "external") + " (" + c.why + ")");
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST(NavigationDecision, ThePortalsOwnStartAddressStaysInside) {
    auto portal = sorvel::parse_portal_url();
    ASSERT_TRUE(portal);
    EXPECT_EQ(sorvel::decide_navigation(*portal), allow);
}

// The program opens its first page at the origin the shell serves, and its
// check lets in the origin the shell's rules let through.
TEST(LocalOrigin, IsTheShellsOwn) {
    EXPECT_EQ(std::string(sorvel::CONNECTING_PAGE_URL), std::string(shell::gtk::local_origin) + "/");
    EXPECT_EQ(sorvel::LOCAL_ORIGIN_SCHEME, shell::gtk::local_scheme);
}

// The shell's content-blocker rules, generated from the same allow-list,
// must stop exactly the main-frame loads the decision sends elsewhere. They
// are read back from their JSON and matched as the engine matches them: each
// rule's pattern searched in the address as the engine serializes it, the
// last matching rule deciding between "block" and "ignore-previous-rules".
namespace filter {

struct Rule {
    bool blocks = false;
    std::regex pattern;
};

// Fails the test for any rule the engine would read otherwise than this
// matcher does, or not at all.
std::vector<Rule> read_rules(const std::string& json) {
    std::vector<Rule> rules;
    sorvel_test::JsonReader reader(json);
    auto document = reader.parse_document();
    if (!document || document->type != sorvel_test::Json::Type::kArray) {
        ADD_FAILURE() << "the rules are not a JSON array: " << reader.error();
        return rules;
    }
    const auto one_string = [](const sorvel_test::Json* list, std::string_view expected) {
        return list && list->array.size() == 1 && list->array[0].string == expected;
    };
    for (const sorvel_test::Json& entry : document->array) {
        const sorvel_test::Json* trigger = entry.find("trigger");
        const sorvel_test::Json* action = entry.find("action");
        const sorvel_test::Json* filter = trigger ? trigger->find("url-filter") : nullptr;
        const sorvel_test::Json* type = action ? action->find("type") : nullptr;
        if (!filter || !filter->is_string() || !type || !type->is_string()) {
            ADD_FAILURE() << "a rule without a pattern or an action";
            continue;
        }
        const std::string& source = filter->string;
        // Only the main frame's documents, so frames and images of other
        // hosts are never stopped.
        EXPECT_TRUE(one_string(trigger->find("resource-type"), "document")) << source;
        EXPECT_TRUE(one_string(trigger->find("load-context"), "top-frame")) << source;
        // The engine's pattern language: ASCII, no alternatives, no counted
        // repetition, anchors only at the ends.
        for (std::size_t i = 0; i < source.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(source[i]);
            const bool escaped = i > 0 && source[i - 1] == '\\';
            EXPECT_TRUE(c < 0x80 && c != '|' && c != '{' && c != '}') << source;
            if (!escaped && ((c == '^' && i != 0 && source[i - 1] != '[') || (c == '$' && i + 1 != source.size())))
                ADD_FAILURE() << "an anchor inside " << source;
        }
        const sorvel_test::Json* case_sensitive = trigger->find("url-filter-is-case-sensitive");
        auto flags = std::regex::ECMAScript;
        if (!case_sensitive || !case_sensitive->boolean)
            flags |= std::regex::icase;   // the engine's default
        if (type->string != "block" && type->string != "ignore-previous-rules")
            ADD_FAILURE() << "an unexpected action " << type->string;
        rules.push_back(Rule{type->string == "block", std::regex(source, flags)});
    }
    return rules;
}

bool blocks(const std::vector<Rule>& rules, const std::string& address) {
    bool blocked = false;
    for (const Rule& rule : rules)
        if (std::regex_search(address, rule.pattern))
            blocked = rule.blocks;
    return blocked;
}

// What may become the window's document: web addresses as the decision says,
// the engine's own schemes always, anything else never.
bool should_block(const url::Url& address) {
    const std::string_view scheme = address.scheme();
    if (scheme == "http" || scheme == "https")
        return sorvel::decide_navigation(address) == external;
    return !(scheme == "sorvel" || scheme == "about" || scheme == "blob" || scheme == "javascript");
}

struct Agreement {
    std::vector<Rule> rules = read_rules(shell::gtk::main_frame_rules(sorvel::navigation_allowed_hosts()));
    std::vector<std::string> failures;
    int blocked = 0, let_through = 0;

    void check(const url::Url& address) {
        const bool expected = should_block(address);
        (expected ? blocked : let_through) += 1;
        if (blocks(rules, address.href()) != expected)
            failures.push_back(address.href() + ": the rules " + (expected ? "let it through" : "block it") +
                               ", the decision " + (expected ? "does not" : "does"));
    }
    void report() const {
        for (const std::string& failure : failures)
            ADD_FAILURE() << failure;
    }
};

// The same address on another host, keeping its user info, port, path, query
// and fragment; nullopt where the result does not parse.
std::optional<url::Url> on_host(const url::Url& address, std::string_view host) {
    std::string text = std::string(address.scheme()) + "://";
    if (!address.username().empty() || !address.password().empty()) {
        text += address.username();
        if (!address.password().empty())
            text += ":" + std::string(address.password());
        text += "@";
    }
    text += host;
    if (!address.port().empty())
        text += ":" + address.port();
    text += address.path_view();
    if (auto query = address.query())
        text += "?" + std::string(*query);
    if (auto fragment = address.fragment())
        text += "#" + std::string(*fragment);
    return url::parse(text);
}

// Hosts on both sides of each entry of the allow-list.
std::vector<std::string> hosts_around_the_allow_list() {
    const shell::AllowedHosts allowed = sorvel::navigation_allowed_hosts();
    std::vector<std::string> hosts;
    for (const std::string& exact : allowed.exact)
        for (const std::string& host : {exact, "x." + exact, exact + ".evil.example", "evil" + exact, exact + "."})
            hosts.push_back(host);
    for (const std::string& suffix : allowed.suffixes)
        for (const std::string& host : {"a" + suffix, "a.b" + suffix, suffix.substr(1), "evil" + suffix.substr(1),
                                        "a" + suffix + ".evil.example"})
            hosts.push_back(host);
    return hosts;
}

}   // namespace filter

TEST(NavigationFilter, AgreesWithTheDecisionOnTheTable) {
    filter::Agreement agreement;
    for (const Case& c : cases)
        if (auto parsed = url::parse(spell_out(c.address)))
            agreement.check(*parsed);
    for (const char* address : {"file:///etc/passwd", "data:text/html,x", "sms:+962600000000", "ws://evil.example/",
                                "sorvel://localhost/index.html", "about:blank", "blob:https://evil.example/0b7c"})
        agreement.check(*url::parse(address));
    agreement.report();
    EXPECT_GT(agreement.blocked, 20);
    EXPECT_GT(agreement.let_through, 15);
}

TEST(NavigationFilter, AgreesWithTheDecisionOnTheUrlCorpus) {
    std::vector<sorvel_test::Json> corpus;
    SORVEL_LOAD_CASES("urltestdata.jsonl", corpus);
    const std::vector<std::string> hosts = filter::hosts_around_the_allow_list();
    filter::Agreement agreement;
    for (const sorvel_test::Json& row : corpus) {
        if (row.array.size() < 3 || !row.array[2].is_string())
            continue;   // an input that must not parse
        std::optional<url::Url> address = url::parse(row.array[2].string);
        if (!address)
            continue;
        agreement.check(*address);
        // User info, ports and paths of every shape, around the allowed hosts.
        if (address->scheme() == "http" || address->scheme() == "https")
            for (const std::string& host : hosts)
                if (auto moved = filter::on_host(*address, host))
                    agreement.check(*moved);
    }
    agreement.report();
    EXPECT_GT(agreement.blocked, 1000);
    EXPECT_GT(agreement.let_through, 500);
}

}   // namespace
