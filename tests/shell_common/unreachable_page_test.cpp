// The page for an unreachable address: its address on each backend's local
// origin, its HTML (byte for byte what the window has always served, kept in
// data/unreachable_pages.txt), and the retries that replace it.

#include "common/unreachable_page.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::string_view linux_origin = "sorvel://localhost";
constexpr std::string_view windows_origin = "https://sorvel.localhost";

url::Url address(std::string_view text) {
    std::optional<url::Url> parsed = url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(*url::parse("https://invalid.example/"));
}

struct PageCase {
    std::string query;
    std::optional<std::string> html;
};

// Records of "? <query>", then "-" for no page, or the HTML's size in bytes
// and the HTML itself. A deliberate change of the page's wording or markup
// is a change of this file too.
std::vector<PageCase> read_pages(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<PageCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("? "))
            break;
        PageCase c{line.substr(2), std::nullopt};
        std::string size;
        std::getline(in, size);
        if (size != "-") {
            std::string html(std::stoul(size), '\0');
            in.read(html.data(), static_cast<std::streamsize>(html.size()));
            c.html = std::move(html);
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(UnreachablePage, HtmlIsByteForByteWhatTheWindowServes) {
    const std::vector<PageCase> cases = read_pages(SORVEL_SHELL_COMMON_DATA_DIR "/unreachable_pages.txt");
    std::ostringstream failures;
    int failed = 0;
    for (const PageCase& c : cases) {
        const std::optional<std::string> html = shell::unreachable_page_html(c.query);
        if (html != c.html) {
            ++failed;
            failures << "query: " << c.query << "\n  expected: " << c.html.value_or("(no page)")
                     << "\n  actual:   " << html.value_or("(no page)") << "\n";
        }
    }
    EXPECT_EQ(failed, 0) << failures.str();
    EXPECT_EQ(cases.size(), 34u);
}

// Whatever the address holds, the page's script gives it back as one string
// literal that neither ends the script element nor the string.
TEST(UnreachablePage, TheRetryScriptKeepsAnyAddressInsideItsString) {
    const std::string script = shell::replacing_location_script("https://a.example/\"</script><b>'\\\n\xD8\xB9");
    EXPECT_EQ(script, "location.replace(\"https://a.example/\\u0022\\u003c/script\\u003e\\u003cb\\u003e\\u0027\\u005c"
                      "\\u000a\\u00d8\\u00b9\")");
}

TEST(UnreachablePage, ItsAddressOnEachLocalOriginLeadsBackToTheTarget) {
    struct Case {
        std::string_view origin;
        shell::NetworkFailure failure;
        std::string target;
        std::string page;
    };
    const std::vector<Case> cases = {
        {linux_origin, shell::NetworkFailure::offline, "https://tavrinai.com/sorvel/?app=1",
         "sorvel://localhost/__tv/unreachable?kind=offline&to=https%3A%2F%2Ftavrinai.com%2Fsorvel%2F%3Fapp%3D1"},
        {windows_origin, shell::NetworkFailure::timed_out, "https://tavrinai.com/sorvel/?app=1",
         "https://sorvel.localhost/__tv/"
         "unreachable?kind=timed-out&to=https%3A%2F%2Ftavrinai.com%2Fsorvel%2F%3Fapp%3D1"},
        {linux_origin, shell::NetworkFailure::tls, "http://127.0.0.1:8080/a b?x=1&y=%41#top",
         "sorvel://localhost/__tv/"
         "unreachable?kind=tls&to=http%3A%2F%2F127.0.0.1%3A8080%2Fa%2520b%3Fx%3D1%26y%3D%2541%23top"},
        {windows_origin, shell::NetworkFailure::dns, "https://\xD8\xAA.example/~a-b_c.d!*'()",
         "https://sorvel.localhost/__tv/"
         "unreachable?kind=dns&to=https%3A%2F%2Fxn--pgb.example%2F~a-b_c.d%21%2A%27%28%29"},
    };
    for (const Case& c : cases) {
        const url::Url target = address(c.target);
        const std::string page = shell::unreachable_page_address(c.origin, c.failure, target);
        EXPECT_EQ(page, c.page);
        EXPECT_TRUE(shell::is_unreachable_page(c.origin, page));
        const std::optional<std::string> html = shell::unreachable_page_for(c.origin, page);
        ASSERT_TRUE(html) << page;
        EXPECT_NE(html->find(shell::replacing_location_script(target.href())), std::string::npos) << page;
        EXPECT_EQ(shell::unreachable_page_for(c.origin, page + "#fragment"), html);
    }
}

TEST(UnreachablePage, OnlyThePagesOwnAddressOnTheOriginIsThePage) {
    const std::string query = "?kind=dns&to=https%3A%2F%2Fa.example%2F";
    for (const std::string& other : {
             std::string("https://sorvel.localhost/__tv/unreachable") + query,   // the other backend's origin
             std::string("sorvel://localhostx/__tv/unreachable") + query,
             std::string("sorvel://localhost/__tv/unreachablex") + query,
             std::string("sorvel://localhost/__tv/unreachable"),
             std::string("sorvel://localhost/__tv/unreachable#") + query,
             std::string("sorvel://localhost/other") + query,
         })
        EXPECT_FALSE(shell::unreachable_page_for(linux_origin, other)) << other;
    EXPECT_TRUE(shell::unreachable_page_for(linux_origin, std::string("sorvel://localhost/__tv/unreachable") + query));
    EXPECT_FALSE(shell::is_unreachable_page(linux_origin, "https://tavrinai.com/__tv/unreachable"));
    EXPECT_FALSE(shell::is_unreachable_page(windows_origin, "sorvel://localhost/__tv/unreachable"));
}

TEST(RetrySchedule, DoublesFromTwoSecondsUpToAMinuteAndStartsOver) {
    shell::RetrySchedule schedule;
    std::vector<std::chrono::seconds> waits;
    for (int i = 0; i < 8; ++i) {
        waits.push_back(schedule.wait());
        schedule.retry_failed();
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    schedule.start_over();
    EXPECT_EQ(schedule.wait(), 2s);
}

// What a window sees: a failed load, the page shown in its place, retries that
// fail and wait longer, the network coming back, and the first success.
TEST(UnreachableRetries, FollowTheWindowFromFailureToSuccess) {
    shell::UnreachableRetries retries{std::string(windows_origin)};
    const url::Url portal = address("https://tavrinai.com/sorvel/?app=1");
    EXPECT_FALSE(retries.retry_script());
    EXPECT_FALSE(retries.network_changed());   // no page of ours to retry

    const std::optional<std::string> page = retries.load_failed(shell::NetworkFailure::refused, portal);
    ASSERT_TRUE(page);
    EXPECT_EQ(*page, shell::unreachable_page_address(windows_origin, shell::NetworkFailure::refused, portal));
    EXPECT_FALSE(retries.page_shown());   // not before the engine shows it
    EXPECT_FALSE(retries.retry_script());
    retries.committed(*page);
    EXPECT_TRUE(retries.page_shown());
    EXPECT_EQ(retries.wait(), 2s);
    EXPECT_EQ(retries.retry_script(), "location.replace(\"https://tavrinai.com/sorvel/?app=1\")");

    // Each failed retry of the same address keeps the page and waits longer.
    EXPECT_FALSE(retries.load_failed(shell::NetworkFailure::refused, portal));
    EXPECT_EQ(retries.wait(), 4s);
    EXPECT_FALSE(retries.load_failed(shell::NetworkFailure::timed_out, portal));
    EXPECT_EQ(retries.wait(), 8s);
    EXPECT_TRUE(retries.network_changed());
    EXPECT_EQ(retries.wait(), 2s);
    EXPECT_FALSE(retries.load_failed(shell::NetworkFailure::refused, portal));
    EXPECT_EQ(retries.wait(), 4s);

    // Another address failing while the page is up gets its own page, from
    // the first wait again.
    const url::Url later = address("https://tavrinai.com/sorvel/later");
    const std::optional<std::string> later_page = retries.load_failed(shell::NetworkFailure::dns, later);
    ASSERT_TRUE(later_page);
    EXPECT_EQ(retries.wait(), 2s);
    retries.committed(*later_page);
    EXPECT_EQ(retries.target(), later.href());

    // The first success ends it all.
    retries.committed(later.href());
    EXPECT_FALSE(retries.page_shown());
    EXPECT_EQ(retries.target(), "");
    EXPECT_FALSE(retries.retry_script());
    // Reached again through the history, the page stands in for nothing.
    retries.committed(*later_page);
    EXPECT_TRUE(retries.page_shown());
    EXPECT_FALSE(retries.retry_script());
}

}   // namespace
