// Loading the URL conformance data kept in tests/url/data/ (the folder comes
// from the build as SORVEL_URL_DATA_DIR): one JSON array a line, one line a
// case; scripts/import-wpt-url.py writes it and describes each file's
// columns. The data is part of the project, so a missing or unreadable file
// fails the test instead of skipping it.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "json.hpp"

namespace sorvel_test {

inline std::string data_path(const std::string& name) {
    return std::string(SORVEL_URL_DATA_DIR) + "/" + name;
}

inline std::optional<std::string> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Every line of the file parsed as one case; an error names the line.
inline std::optional<std::vector<Json>> read_cases(const std::string& name, std::string& error) {
    const auto text = read_file(data_path(name));
    if (!text) {
        error = "cannot read " + data_path(name);
        return std::nullopt;
    }
    std::vector<Json> cases;
    std::istringstream lines(*text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        JsonReader reader(line);
        auto value = reader.parse_document();
        if (!value || value->type != Json::Type::kArray || value->array.size() < 2) {
            error = name + ":" + std::to_string(number) + ": not a case: " + reader.error();
            return std::nullopt;
        }
        cases.push_back(std::move(*value));
    }
    return cases;
}

// Loads `name` into `out` (a std::vector<Json>), or fails the test.
#define SORVEL_LOAD_CASES(name, out)                                                                                   \
    do {                                                                                                               \
        std::string error_;                                                                                            \
        auto cases_ = ::sorvel_test::read_cases(name, error_);                                                         \
        ASSERT_TRUE(cases_.has_value()) << error_;                                                                     \
        (out) = std::move(*cases_);                                                                                    \
    } while (0)

// Shows a string with its non-printable and non-ASCII bytes escaped, for
// failure messages.
inline std::string show(std::string_view s) {
    std::string out;
    write_json_string(out, s);
    return out;
}

}   // namespace sorvel_test
