// url_probe: reads one JSON string per line on standard input and writes one
// JSON object per line with what the URL parser made of it, spelled as the
// URL API spells it. A line that is not a JSON string (or not UTF-8) gives an
// object with an "error" field, and the probe goes on.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/address_road.hpp"
#include "json.hpp"
#include "navigation_policy.hpp"
#include "url/url.hpp"

namespace {

// One output field. Values are strings or booleans.
struct Field {
    std::string name;
    std::string text;
    std::optional<bool> flag;   // set for boolean fields
};

// The only place that writes the output object: a new field is one more
// entry in the list given to it.
std::string write_object(const std::vector<Field>& fields) {
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i != 0)
            out += ',';
        sorvel_test::write_json_string(out, fields[i].name);
        out += ':';
        if (fields[i].flag)
            out += *fields[i].flag ? "true" : "false";
        else
            sorvel_test::write_json_string(out, fields[i].text);
    }
    out += '}';
    return out;
}

std::vector<Field> describe(const std::string& input) {
    std::vector<Field> f;
    f.push_back({"input", input, std::nullopt});
    const auto u = url::parse(input);
    f.push_back({"ok", "", u.has_value()});
    if (!u) {
        f.push_back({"decision", "invalid", std::nullopt});
        return f;
    }
    f.push_back({"href", u->href(), std::nullopt});
    f.push_back({"protocol", u->protocol(), std::nullopt});
    f.push_back({"username", std::string(u->username()), std::nullopt});
    f.push_back({"password", std::string(u->password()), std::nullopt});
    f.push_back({"hostname", u->hostname(), std::nullopt});
    f.push_back({"port", u->port(), std::nullopt});
    f.push_back({"pathname", u->pathname(), std::nullopt});
    f.push_back({"search", u->search(), std::nullopt});
    f.push_back({"hash", u->hash(), std::nullopt});
    // What the window would do with the address, for this build's portal host.
    static const shell::AllowedHosts allowed_hosts = sorvel::navigation_allowed_hosts();
    const bool allowed = shell::road_of(allowed_hosts, *u) != shell::Road::browser;
    f.push_back({"decision", allowed ? "allow" : "external", std::nullopt});
    return f;
}

}   // namespace

int main() {
    std::ios::sync_with_stdio(false);
    std::string line;
    unsigned long number = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        sorvel_test::JsonReader reader(line);
        const auto value = reader.parse_document();
        std::vector<Field> fields;
        if (!value) {
            fields = {{"line", std::to_string(number), std::nullopt}, {"error", reader.error(), std::nullopt}};
        } else if (!value->is_string()) {
            fields = {{"line", std::to_string(number), std::nullopt}, {"error", "not a JSON string", std::nullopt}};
        } else {
            fields = describe(value->string);
        }
        std::cout << write_object(fields) << '\n';
    }
    return 0;
}
