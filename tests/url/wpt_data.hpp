// Loading the web-platform-tests URL data from ../shared/wpt-url/ (the path
// comes from the build as SORVEL_WPT_URL_DIR). Where the folder is missing
// the data tests skip, except under CI, where they fail.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "json.hpp"

namespace sorvel_test {

inline bool running_under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

inline std::string wpt_path(const std::string& name) {
    return std::string(SORVEL_WPT_URL_DIR) + "/" + name;
}

inline std::optional<std::string> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Reads and parses one data file into `out`. Returns false when the test
// should stop; then it has already skipped (no data, not CI) or failed.
#define SORVEL_LOAD_WPT(name, out)                                                                                     \
    do {                                                                                                               \
        const auto text_ = ::sorvel_test::read_file(::sorvel_test::wpt_path(name));                                    \
        if (!text_) {                                                                                                  \
            if (::sorvel_test::running_under_ci())                                                                     \
                FAIL() << "CI=true but " << ::sorvel_test::wpt_path(name) << " is missing";                            \
            GTEST_SKIP() << "web-platform-tests URL data not found at " << ::sorvel_test::wpt_path(name);              \
        }                                                                                                              \
        ::sorvel_test::JsonReader reader_(*text_);                                                                     \
        auto doc_ = reader_.parse_document();                                                                          \
        ASSERT_TRUE(doc_.has_value()) << name << ": " << reader_.error();                                              \
        ASSERT_EQ(doc_->type, ::sorvel_test::Json::Type::kArray) << name;                                              \
        (out) = std::move(*doc_);                                                                                      \
    } while (0)

// Shows a string with its non-printable and non-ASCII bytes escaped, for
// failure messages.
inline std::string show(std::string_view s) {
    std::string out;
    write_json_string(out, s);
    return out;
}

}   // namespace sorvel_test
