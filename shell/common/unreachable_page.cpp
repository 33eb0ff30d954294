// The page for an unreachable address, and its retries. A retry replaces the
// page's history entry, so the first one that succeeds leaves no trace of
// the page; retries wait 2 s, 4 s, 8 s ... up to a minute, and start over when
// the network changes.

#include "unreachable_page.hpp"

#include "arabic_texts.hpp"
#include "common/percent_decoding.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace shell {
namespace {

struct FailureName {
    NetworkFailure failure;
    std::string_view name;
    const texts::UnreachableWording& wording;
};
// The name column is written into the address as "kind" and looked up again when the page is
// built, so names must be unique and free of characters that need escaping. name_of dereferences
// its search result directly, so a new NetworkFailure value needs a row here.
constexpr std::array failure_names{
    FailureName{NetworkFailure::offline, "offline", texts::unreachable_offline},
    FailureName{NetworkFailure::dns, "dns", texts::unreachable_dns},
    FailureName{NetworkFailure::refused, "refused", texts::unreachable_refused},
    FailureName{NetworkFailure::timed_out, "timed-out", texts::unreachable_timed_out},
    FailureName{NetworkFailure::other, "other", texts::unreachable_other},
    FailureName{NetworkFailure::tls, "tls", texts::unreachable_tls},
};

const FailureName& name_of(NetworkFailure failure) noexcept {
    return *std::find_if(failure_names.begin(), failure_names.end(),
                         [failure](const FailureName& entry) { return entry.failure == failure; });
}

bool is_ascii_alphanumeric(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every byte but RFC 3986's unreserved characters as %XX, so the address
// travels whole as one value of the page's query.
std::string percent_encoded(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 0x7F too: 0xD8
    // becomes %D8, and a slash (0x2F) becomes %2F.
    for (unsigned char c : text) {
        if (is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The query's "name=value" pairs, split at "&". A "&" may end the query; any
// other empty pair, a pair without "=", or a bad escape spoils the whole
// query. Of a name given twice, the last value counts.
std::optional<std::map<std::string, std::string>> query_parameters(std::string_view query) {
    std::map<std::string, std::string> parameters;
    if (query.ends_with('&'))
        query.remove_suffix(1);
    if (query.empty())
        return parameters;
    // The test is <= so that an empty pair at the very end is still seen: "a=1&&" loses one "&"
    // above, and the pair left at start 4, equal to the size, has no "=" and spoils the query.
    // After a normal last pair, start is size + 1 and the loop ends.
    for (std::size_t start = 0; start <= query.size();) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos)
            end = query.size();
        const std::string_view pair = query.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        // Decoded only after the split, so an escaped "&" or "=" inside a value is not taken for a
        // separator.
        std::optional<std::string> name = percent_decoded(pair.substr(0, equals));
        std::optional<std::string> value = percent_decoded(pair.substr(equals + 1));
        if (!name || !value)
            return std::nullopt;
        parameters.insert_or_assign(std::move(*name), std::move(*value));
        start = end + 1;
    }
    return parameters;
}

// One pass over the input, so the "&" of an entity just written is not escaped again. Both quote
// marks are covered, which makes the result fit for attribute values as well as text.
std::string html_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// A JavaScript string literal that is also safe inside an HTML script
// element: everything but letters, digits and a few URL characters escaped.
std::string script_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (is_ascii_alphanumeric(c) ||
            std::string_view(":/.?=&%-_~+,;@!$*()[]#").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the "u", four digits and the closing NUL: seven bytes, as c
            // is at most 0xFF.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
    }
    return out + "\"";
}

}   // namespace

// The target is encoded whole, so its own query stays inside "to": "?x=1&y=2" travels as
// "%3Fx%3D1%26y%3D2" and comes back through query_parameters unchanged.
std::string unreachable_page_address(std::string_view origin, NetworkFailure failure, const url::Url& target) {
    return std::string(origin) + std::string(unreachable_page_path) + "?kind=" + std::string(name_of(failure).name) +
           "&to=" + percent_encoded(target.href());
}

// A prefix test: whatever follows the path is accepted, with or without a query.
// unreachable_page_for is stricter and wants a "?" right after the path.
bool is_unreachable_page(std::string_view origin, std::string_view address) {
    return address.starts_with(origin) && address.substr(origin.size()).starts_with(unreachable_page_path);
}

std::optional<std::string> unreachable_page_html(std::string_view query) {
    std::optional<std::map<std::string, std::string>> parameters = query_parameters(query);
    if (!parameters)
        return std::nullopt;
    const auto kind = parameters->find("kind");
    const auto to = parameters->find("to");
    if (kind == parameters->end() || to == parameters->end())
        return std::nullopt;
    auto found = std::find_if(failure_names.begin(), failure_names.end(),
                              [&kind](const FailureName& entry) { return entry.name == kind->second; });
    std::optional<url::Url> target = url::parse(to->second);
    // The scheme check keeps an address such as a javascript: one out of the retry button, which
    // would otherwise run it.
    if (found == failure_names.end() || !target || (target->scheme() != "http" && target->scheme() != "https"))
        return std::nullopt;

    // Escaped before it is wrapped and filled into the explanation, because the filled text goes
    // into the page as HTML. The bdi element keeps the host left to right inside the Arabic
    // sentence.
    const std::string host = "<bdi dir=\"ltr\">" + html_escaped(target->host()) + "</bdi>";
    std::string html =
        "<!doctype html><html lang=\"ar\" dir=\"rtl\"><meta charset=\"utf-8\"><title>" +
        std::string(texts::unreachable_page_title) +
        "</title><body style=\"margin:0;height:100vh;display:grid;place-items:center;background:#14215C;"
        "color:#fff;font-family:Tahoma,sans-serif;text-align:center\"><div style=\"max-width:40em;padding:1em\">"
        "<h2>" +
        std::string(found->wording.heading) + "</h2><p>" + texts::fill(found->wording.explanation, "{host}", host) +
        "</p><p><button id=\"__tvRetry\" style=\"font:inherit;padding:.5em 2em;border:0;border-radius:6px;"
        "background:#fff;color:#14215C;cursor:pointer\">" +
        std::string(texts::unreachable_retry) + "</button></p><p style=\"opacity:.75\">" +
        std::string(texts::unreachable_automatic_retry) +
        "</p></div><script>document.getElementById(\"__tvRetry\").onclick=function(){" +
        replacing_location_script(target->href()) + "}</script></body></html>\n";
    return html;
}

std::optional<std::string> unreachable_page_for(std::string_view origin, std::string_view address) {
    if (!address.starts_with(origin))
        return std::nullopt;
    address.remove_prefix(origin.size());
    if (!address.starts_with(unreachable_page_path))
        return std::nullopt;
    address.remove_prefix(unreachable_page_path.size());
    if (!address.starts_with('?'))
        return std::nullopt;
    address.remove_prefix(1);
    // The fragment is not part of the query. Without a "#", find gives npos and substr keeps
    // everything.
    return unreachable_page_html(address.substr(0, address.find('#')));
}

std::string replacing_location_script(std::string_view target) {
    return "location.replace(" + script_string(target) + ")";
}

// A first failure records the target and returns the page's address; committed() then marks the
// page as shown, and only after that does another failure of the same target count as a failed
// retry. A different target gets a page of its own, with the wait back at 2 s.
std::optional<std::string> UnreachableRetries::load_failed(NetworkFailure failure, const url::Url& target) {
    std::string href = target.href();
    if (page_shown_ && target_ == href) {
        // The page on screen stays, so it keeps the wording of the first failure even if this one
        // is of another kind.
        schedule_.retry_failed();
        return std::nullopt;
    }
    std::string page = unreachable_page_address(local_origin_, failure, target);
    target_ = std::move(href);
    schedule_.start_over();
    return page;
}

// Must be called for the page's own commit as well, or page_shown_ stays false and each failed
// retry loads the page anew with the first wait. The target is kept while the page is shown, since
// retry_script and load_failed need it.
void UnreachableRetries::committed(std::string_view address) {
    page_shown_ = is_unreachable_page(local_origin_, address);
    if (!page_shown_)
        target_.clear();
}

std::optional<std::string> UnreachableRetries::retry_script() const {
    // A page reached through the history can be shown with no target recorded; there is then no
    // script to give.
    if (!page_shown_ || target_.empty())
        return std::nullopt;
    return replacing_location_script(target_);
}

}   // namespace shell
