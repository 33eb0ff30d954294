// Every case of the web-platform-tests URL parsing data (urltestdata): a case
// that expects failure must fail; otherwise href and every component must
// match.
#include <gtest/gtest.h>

#include <string>
#include <iterator>
#include <optional>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

using sorvel_test::Json;
using sorvel_test::show;

// The number of cases in data/urltestdata.jsonl; a change here means the data
// changed or the reader dropped cases.
constexpr int kUrlTestDataCases = 891;

// The expected fields of a case, in the order data/urltestdata.jsonl lists
// them after input and base. origin is kept in the data but has no API here.
constexpr const char* kFields[] = {"href",     "origin", "protocol", "username", "password", "host",
                                   "hostname", "port",   "pathname", "search",   "hash"};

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

// A case's parts: [input, base or null, then kFields], or just [input, base]
// where parsing must fail.
struct Case {
    const Json& row;
    const std::string& input() const { return row.array[0].string; }
    const Json& base() const { return row.array[1]; }
    bool expects_failure() const { return row.array.size() == 2; }
    const Json& field(std::size_t i) const { return row.array[2 + i]; }
};

std::optional<url::Url> parse_case(const Case& c) {
    if (!c.base().is_string())
        return url::parse(c.input());
    // A base that fails to parse makes the whole case fail, as in the URL API.
    const auto base = url::parse(c.base().string);
    return base ? url::parse(c.input(), &*base) : std::nullopt;
}

TEST(WptUrlTestData, EveryCaseMatches) {
    std::vector<Json> data;
    SORVEL_LOAD_CASES("urltestdata.jsonl", data);
    int ran = 0;
    std::vector<std::string> failures;
    for (const Json& row : data) {
        const Case c{row};
        if (!c.expects_failure() && row.array.size() != 2 + std::size(kFields)) {
            failures.push_back("malformed case " + show(c.input()));
            continue;
        }
        ++ran;
        const std::string where =
            "input " + show(c.input()) + (c.base().is_string() ? " base " + show(c.base().string) : "");
        const std::optional<url::Url> result = parse_case(c);
        if (c.expects_failure()) {
            if (result)
                failures.push_back(where + ": expected failure, got " + show(result->href()));
            continue;
        }
        if (!result) {
            failures.push_back(where + ": expected " + show(c.field(0).string) + ", got failure");
            continue;
        }
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            if (!c.field(i).is_string() || std::string_view(kFields[i]) == "origin")
                continue;
            const std::string got = component(*result, kFields[i]);
            if (got != c.field(i).string)
                failures.push_back(where + ": " + kFields[i] + " expected " + show(c.field(i).string) + ", got " +
                                   show(got));
        }
    }
    EXPECT_EQ(ran, kUrlTestDataCases) << "number of cases read from urltestdata.jsonl";
    std::string report;
    for (const auto& f : failures)
        report += f + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " failing of " << ran << ":\n" << report;
}

// Parsing a URL's serialization gives the same serialization back, for every
// URL the data produces (the fuzz target checks the same on random input).
TEST(WptUrlTestData, SerializationReparsesToItself) {
    std::vector<Json> data;
    SORVEL_LOAD_CASES("urltestdata.jsonl", data);
    int checked = 0;
    std::vector<std::string> failures;
    for (const Json& row : data) {
        const Case c{row};
        if (c.expects_failure())
            continue;
        const auto first = parse_case(c);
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
