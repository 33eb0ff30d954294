// What the Linux shell derives from the navigation decision: its content
// rules, held to the decision's own answers.

#include "connecting_page.hpp"
#include "main_frame_rules.hpp"
#include "navigation_cases.hpp"
#include "navigation_policy.hpp"
#include "portal.hpp"
#include "wpt_data.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace navigation_cases;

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
        return navigation_cases::decide_navigation(address) == external;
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
