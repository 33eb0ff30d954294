// The host cases (toascii and IdnaTestV2), each host put through the whole parser as
// "https://" + input + "/x" (as the web-platform-tests do): an expected null
// must fail, anything else must come back as host and hostname, with the
// path untouched.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "url/url.hpp"
#include "wpt_data.hpp"

namespace {

using sorvel_test::Json;
using sorvel_test::show;

// Case counts of data/toascii.jsonl and data/idna_test_v2.jsonl.
constexpr int kToAsciiCases = 87;
constexpr int kIdnaTestV2Cases = 2671;

struct Outcome {
    int ran = 0;
    int skipped = 0;
    std::map<std::string, std::string> failures;   // input -> what went wrong
};

// Returns an empty string when the case passes, else a description.
std::string check_host_case(const std::string& input, const Json& output) {
    const auto u = url::parse("https://" + input + "/x");
    if (output.is_null())
        return u ? "expected failure, got " + show(u->href()) : "";
    if (!u)
        return "expected " + show(output.string) + ", got failure";
    if (u->host() != output.string || u->hostname() != output.string || u->pathname() != "/x" ||
        u->href() != "https://" + output.string + "/x")
        return "expected " + show(output.string) + ", got " + show(u->href());
    return "";
}

// Each case is [input, output], output null where the host must fail.
Outcome run_host_cases(const std::vector<Json>& data) {
    Outcome o;
    for (const Json& c : data) {
        const std::string& input = c.array[0].string;
        if (input.empty()) {
            // "https:///x" has no host to test; the URL API tests skip it too.
            ++o.skipped;
            continue;
        }
        ++o.ran;
        std::string why = check_host_case(input, c.array[1]);
        if (!why.empty())
            o.failures.emplace(input, std::move(why));
    }
    return o;
}

std::string report(const std::map<std::string, std::string>& failures) {
    std::string r;
    for (const auto& [input, why] : failures)
        r += "input " + show(input) + ": " + why + "\n";
    return r;
}

// The checked-in list of known failures: each line is the data file's name,
// a space, the input as a JSON string literal, a space, and the reason.
std::map<std::string, std::string> read_known_failures(const std::string& file) {
    std::map<std::string, std::string> known;
    const auto text = sorvel_test::read_file(SORVEL_IDNA_KNOWN_FAILURES);
    if (!text) {
        ADD_FAILURE() << "cannot read " << SORVEL_IDNA_KNOWN_FAILURES;
        return known;
    }
    std::size_t pos = 0;
    while (pos < text->size()) {
        std::size_t end = text->find('\n', pos);
        if (end == std::string::npos)
            end = text->size();
        const std::string line = text->substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t open = line.find(' ');
        if (open == std::string::npos || line.compare(0, open, file) != 0)
            continue;
        // The literal ends at the first unescaped quote after the opening one.
        std::size_t close = open + 2;
        while (close < line.size() && line[close] != '"')
            close += line[close] == '\\' ? 2 : 1;
        sorvel_test::JsonReader reader(std::string_view(line).substr(open + 1, close - open));
        const auto input = reader.parse_document();
        if (!input || !input->is_string()) {
            ADD_FAILURE() << "bad line in known failures: " << line;
            continue;
        }
        known.emplace(input->string, close + 2 <= line.size() ? line.substr(close + 2) : "");
    }
    return known;
}

// Fails on every failure not listed for `file`, and on every listed input
// that now passes (so the list shrinks when ICU catches up).
void expect_only_known_failures(const std::string& file, const Outcome& o) {
    const auto known = read_known_failures(file);
    std::map<std::string, std::string> unexpected;
    for (const auto& [input, why] : o.failures)
        if (known.count(input) == 0)
            unexpected.emplace(input, why);
    std::string passing;
    for (const auto& [input, reason] : known)
        if (o.failures.count(input) == 0)
            passing += show(input) + " (" + reason + ")\n";
    EXPECT_TRUE(unexpected.empty()) << file << ": " << unexpected.size() << " unlisted failures of " << o.ran << ":\n"
                                    << report(unexpected);
    EXPECT_TRUE(passing.empty()) << file << ": listed as known failures but now pass; remove them from "
                                 << SORVEL_IDNA_KNOWN_FAILURES << ":\n"
                                 << passing;
    std::cout << "[ " << file << " ] ran " << o.ran << ", passed " << o.ran - o.failures.size() << ", skipped "
              << o.skipped << " (empty input), known failures " << o.failures.size() - unexpected.size() << "\n";
}

TEST(WptToAscii, PassesExceptKnownFailures) {
    std::vector<Json> data;
    SORVEL_LOAD_CASES("toascii.jsonl", data);
    const Outcome o = run_host_cases(data);
    EXPECT_EQ(o.ran + o.skipped, kToAsciiCases) << "number of cases read from toascii.jsonl";
    expect_only_known_failures("toascii.jsonl", o);
}

TEST(WptIdnaTestV2, PassesExceptKnownFailures) {
    std::vector<Json> data;
    SORVEL_LOAD_CASES("idna_test_v2.jsonl", data);
    const Outcome o = run_host_cases(data);
    EXPECT_EQ(o.ran + o.skipped, kIdnaTestV2Cases) << "number of cases read from idna_test_v2.jsonl";
    expect_only_known_failures("idna_test_v2.jsonl", o);
}

}   // namespace
