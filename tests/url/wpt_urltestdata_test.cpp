// Every case of the web-platform-tests urltestdata.json: a case that expects
// failure must fail; otherwise href and every component must match.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

using sorvel_test::Json;
using sorvel_test::show;

// The number of cases (objects) in the checked-in urltestdata.json; a change
// here means the data changed or the reader dropped cases.
constexpr int kUrlTestDataCases = 891;

std::string component(const url::Url& u, const std::string& name) {
    if (name == "href")
        return u.href();
    if (name == "protocol")
        return u.protocol();
    if (name == "username")
        return std::string(u.username());
    if (name == "password")
        return std::string(u.password());
    if (name == "host")
        return u.host();
    if (name == "hostname")
        return u.hostname();
    if (name == "port")
        return u.port();
    if (name == "pathname")
        return u.pathname();
    if (name == "search")
        return u.search();
    if (name == "hash")
        return u.hash();
    return "<unknown component " + name + ">";
}

TEST(WptUrlTestData, EveryCaseMatches) {
    Json data;
    SORVEL_LOAD_WPT("urltestdata.json", data);
    static const char* const kComponents[] = {"href",     "protocol", "username", "password", "host",
                                              "hostname", "port",     "pathname", "search",   "hash"};
    int ran = 0;
    std::vector<std::string> failures;
    for (const Json& c : data.array) {
        if (!c.is_object())
            continue;   // comments
        ++ran;
        const std::string& input = c.find("input")->string;
        const Json* base_json = c.find("base");
        const bool has_base = base_json != nullptr && base_json->is_string();
        const std::string where = "input " + show(input) + (has_base ? " base " + show(base_json->string) : "");
        std::optional<url::Url> base;
        if (has_base)
            base = url::parse(base_json->string);
        const Json* failure = c.find("failure");
        const bool expect_failure = failure != nullptr && failure->boolean;
        // A base that fails to parse makes the whole case fail, as in the URL API.
        const std::optional<url::Url> result =
            has_base && !base ? std::nullopt : url::parse(input, has_base ? &*base : nullptr);
        if (expect_failure) {
            if (result)
                failures.push_back(where + ": expected failure, got " + show(result->href()));
            continue;
        }
        if (!result) {
            failures.push_back(where + ": expected " + show(c.find("href")->string) + ", got failure");
            continue;
        }
        for (const char* name : kComponents) {
            const Json* want = c.find(name);
            if (want == nullptr)
                continue;
            const std::string got = component(*result, name);
            if (got != want->string)
                failures.push_back(where + ": " + name + " expected " + show(want->string) + ", got " + show(got));
        }
    }
    EXPECT_EQ(ran, kUrlTestDataCases) << "number of cases read from urltestdata.json";
    std::string report;
    for (const auto& f : failures)
        report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failing of " << ran << ":\n" << report;
}

// Parsing a URL's serialization gives the same serialization back, for every
// URL the data produces (the fuzz target checks the same on random input).
TEST(WptUrlTestData, SerializationReparsesToItself) {
    Json data;
    SORVEL_LOAD_WPT("urltestdata.json", data);
    int checked = 0;
    std::vector<std::string> failures;
    for (const Json& c : data.array) {
        if (!c.is_object() || c.find("failure") != nullptr)
            continue;
        const Json* base_json = c.find("base");
        std::optional<url::Url> base;
        if (base_json != nullptr && base_json->is_string())
            base = url::parse(base_json->string);
        const auto first = url::parse(c.find("input")->string, base ? &*base : nullptr);
        if (!first)
            continue;   // reported by EveryCaseMatches
        ++checked;
        const auto again = url::parse(first->href());
        if (!again || again->href() != first->href())
            failures.push_back(show(first->href()) + " -> " + (again ? show(again->href()) : "failure"));
    }
    EXPECT_GT(checked, 0);
    std::string report;
    for (const auto& f : failures)
        report += f + "\n";
    EXPECT_TRUE(failures.empty()) << report;
}

}   // namespace
