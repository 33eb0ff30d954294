// The basic URL parser (URL Standard, "URL parsing"). Each state below is the
// Standard's state of the same name, with its steps numbered as there.
//
// The parser works on bytes of valid UTF-8. Every comparison the Standard
// makes against c is with an ASCII code point, and every percent-encode set
// holds all non-ASCII code points, so a byte-wise walk gives the same result
// as a walk over code points. Where a state only appends code points until a
// delimiter, it takes the whole run at once (marked "run at once"); the
// pointer then lands where the per-code-point loop would have been.
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "host.hpp"
#include "percent_encode.hpp"
#include "record.hpp"
#include "unicode.hpp"
#include "url/url.hpp"

namespace url::detail {
namespace {

// The states of the basic URL parser (no state override: this library has no
// setters). The hostname state is the host state without an override.
enum class State : std::uint8_t {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
};

constexpr int kEof = -1;

// Where a path segment ends, for special and other URLs.
constexpr ByteSet kPathSegmentEnd = ByteSet{}.with("/?#");
constexpr ByteSet kSpecialPathSegmentEnd = kPathSegmentEnd.with("\\");
constexpr ByteSet kQueryEnd = ByteSet{}.with("#");
constexpr ByteSet kOpaquePathRunEnd = ByteSet{}.with("?# ");

constexpr bool is_ascii_alpha(int c) noexcept {
    return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_ascii_digit(int c) noexcept {
    return c >= '0' && c <= '9';
}
constexpr bool is_ascii_alphanumeric(int c) noexcept {
    return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr char ascii_lower(int c) noexcept {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
}

// "A Windows drive letter is two code points, of which the first is an ASCII
// alpha and the second is either U+003A (:) or U+007C (|)."
constexpr bool is_windows_drive_letter(std::string_view s) noexcept {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}
// "A normalized Windows drive letter is a Windows drive letter of which the
// second code point is U+003A (:)."
constexpr bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
    return is_windows_drive_letter(s) && s[1] == ':';
}
// "starts with a Windows drive letter"
constexpr bool starts_with_windows_drive_letter(std::string_view s) noexcept {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    if (s.size() == 2)
        return true;
    const char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

constexpr bool ascii_iequals(std::string_view a, std::string_view lower) noexcept {
    if (a.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(static_cast<unsigned char>(a[i])) != lower[i])
            return false;
    return true;
}
// "." or an ASCII case-insensitive match for "%2e".
constexpr bool is_single_dot_segment(std::string_view s) noexcept {
    return s == "." || ascii_iequals(s, "%2e");
}
// "..", ".%2e", "%2e." or "%2e%2e", case-insensitively.
constexpr bool is_double_dot_segment(std::string_view s) noexcept {
    return s == ".." || ascii_iequals(s, ".%2e") || ascii_iequals(s, "%2e.") || ascii_iequals(s, "%2e%2e");
}

// The first segment of a list path kept as its serialization ("/C:/x" -> "C:").
std::string_view first_segment(std::string_view path) noexcept {
    if (path.empty())
        return {};
    const std::size_t end = path.find('/', 1);
    return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}

class Parser {
  public:
    Parser(std::string_view input, const Url* base, UrlRecord& url)
        : in_(input), n_(input.size()), base_(base), url_(url) {}

    bool run();

  private:
    int at(std::ptrdiff_t i) const noexcept {
        return i >= 0 && static_cast<std::size_t>(i) < n_ ? static_cast<unsigned char>(in_[static_cast<std::size_t>(i)])
                                                          : kEof;
    }
    std::string_view from_pointer() const noexcept {
        return static_cast<std::size_t>(p_) <= n_ ? in_.substr(static_cast<std::size_t>(p_)) : std::string_view();
    }
    bool special() const noexcept { return url_.is_special(); }
    // c is one of the code points that end a path segment or an authority for
    // this URL: "/", "?", "#", and "\" when the URL is special.
    bool ends_authority(int c) const noexcept {
        return c == kEof || c == '/' || c == '?' || c == '#' || (c == '\\' && special());
    }

    void copy_base_authority() {
        url_.username.assign(base_->username());
        url_.password.assign(base_->password());
        url_.has_host = base_->has_host();
        url_.host.assign(base_->hostname_view());
        url_.port = UrlBuilder::port(*base_);
    }
    void copy_base_path_and_query() {
        url_.path.assign(base_->path_view());
        url_.opaque_path = base_->has_opaque_path();
        const auto q = base_->query();
        url_.has_query = q.has_value();
        url_.query.assign(q ? *q : std::string_view());
    }
    // The rest of the input bounds what a run appends before encoding; taking
    // that room at once saves the copies of growing a long component. Short
    // inputs skip it: there it costs more than it saves.
    void reserve_rest(std::string& s) const {
        const std::size_t rest = n_ - static_cast<std::size_t>(p_);
        if (rest > 4096)
            s.reserve(rest);
    }
    void start_query() {
        url_.has_query = true;
        url_.query.clear();
        reserve_rest(url_.query);
        state_ = State::kQuery;
    }
    void start_fragment() {
        url_.has_fragment = true;
        url_.fragment.clear();
        reserve_rest(url_.fragment);
        state_ = State::kFragment;
    }

    // "shorten a URL's path"
    void shorten_path() {
        // 3. A file URL whose path is a lone normalized Windows drive letter keeps it.
        if (url_.kind == SchemeKind::kFile && url_.path.size() == 3 &&
            is_normalized_windows_drive_letter(std::string_view(url_.path).substr(1)))
            return;
        // 4. Remove path's last item, if any.
        if (url_.path.empty())
            return;
        url_.path.resize(url_.path.rfind('/'));
    }

    bool scheme_start_state(int c);
    bool scheme_state(int c);
    bool no_scheme_state(int c);
    bool relative_state(int c);
    bool authority_state();
    bool host_state();
    bool port_state();
    bool file_state(int c);
    bool file_slash_state(int c);
    bool file_host_state();
    void path_state(int c);
    void opaque_path_state(int c);

    std::string_view in_;
    std::size_t n_;
    const Url* base_;
    UrlRecord& url_;
    State state_ = State::kSchemeStart;
    std::ptrdiff_t p_ = 0;
    std::string buffer_;                              // the scheme state's buffer
    std::size_t segment_start_ = std::string::npos;   // see path_state
};

bool Parser::run() {
    // The Standard's loop: run the state for c, then stop when the pointer is
    // at EOF, else advance it.
    for (;; ++p_) {
        const int c = at(p_);
        switch (state_) {
        case State::kSchemeStart:
            if (!scheme_start_state(c))
                return false;
            break;
        case State::kScheme:
            if (!scheme_state(c))
                return false;
            break;
        case State::kNoScheme:
            if (!no_scheme_state(c))
                return false;
            break;
        case State::kSpecialRelativeOrAuthority:
            // 1. "//" goes on to the authority; 2. anything else is relative.
            if (c == '/' && at(p_ + 1) == '/') {
                state_ = State::kSpecialAuthorityIgnoreSlashes;
                ++p_;
            } else {
                state_ = State::kRelative;
                --p_;
            }
            break;
        case State::kPathOrAuthority:
            if (c == '/') {
                state_ = State::kAuthority;
            } else {
                state_ = State::kPath;
                --p_;
            }
            break;
        case State::kRelative:
            if (!relative_state(c))
                return false;
            break;
        case State::kRelativeSlash:
            // 1. Special: "/" or "\" starts the authority.
            if (special() && (c == '/' || c == '\\')) {
                state_ = State::kSpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                // 2.
                state_ = State::kAuthority;
            } else {
                // 3. Take the base's authority; the rest is path.
                copy_base_authority();
                state_ = State::kPath;
                --p_;
            }
            break;
        case State::kSpecialAuthoritySlashes:
            if (c == '/' && at(p_ + 1) == '/') {
                state_ = State::kSpecialAuthorityIgnoreSlashes;
                ++p_;
            } else {
                state_ = State::kSpecialAuthorityIgnoreSlashes;
                --p_;
            }
            break;
        case State::kSpecialAuthorityIgnoreSlashes:
            // Any number of "/" and "\" is skipped.
            if (c != '/' && c != '\\') {
                state_ = State::kAuthority;
                --p_;
            }
            break;
        case State::kAuthority:
            if (!authority_state())
                return false;
            break;
        case State::kHost:
            if (!host_state())
                return false;
            break;
        case State::kPort:
            if (!port_state())
                return false;
            break;
        case State::kFile:
            if (!file_state(c))
                return false;
            break;
        case State::kFileSlash:
            if (!file_slash_state(c))
                return false;
            break;
        case State::kFileHost:
            if (!file_host_state())
                return false;
            break;
        case State::kPathStart:
            if (special()) {
                // 1. Special URLs always have a list path; a leading "/" or "\" is eaten.
                state_ = State::kPath;
                if (c != '/' && c != '\\')
                    --p_;
            } else if (c == '?') {
                start_query();   // 2.
            } else if (c == '#') {
                start_fragment();   // 3.
            } else if (c != kEof) {
                // 4.
                state_ = State::kPath;
                if (c != '/')
                    --p_;
            }
            break;
        case State::kPath: path_state(c); break;
        case State::kOpaquePath: opaque_path_state(c); break;
        case State::kQuery: {
            // Run at once: everything up to "#" or EOF is the query, encoded with
            // the special-query set for special URLs.
            const auto start = static_cast<std::size_t>(p_);
            const std::size_t end =
                special() ? percent_encode_until<kSpecialQueryPercentEncodeSet, kQueryEnd>(url_.query, in_, start)
                          : percent_encode_until<kQueryPercentEncodeSet, kQueryEnd>(url_.query, in_, start);
            p_ = static_cast<std::ptrdiff_t>(end);
            if (end < n_)
                start_fragment();
            break;
        }
        case State::kFragment:
            // Run at once: the rest of the input.
            percent_encode_append<kFragmentPercentEncodeSet>(url_.fragment, from_pointer());
            p_ = static_cast<std::ptrdiff_t>(n_);
            break;
        }
        if (p_ >= static_cast<std::ptrdiff_t>(n_))
            break;
    }
    return true;
}

// scheme start state
bool Parser::scheme_start_state(int c) {
    if (is_ascii_alpha(c)) {
        // 1. Append c, lower-cased, to buffer and go to the scheme state.
        buffer_.push_back(ascii_lower(c));
        state_ = State::kScheme;
    } else {
        // 2. No scheme.
        state_ = State::kNoScheme;
        --p_;
    }
    return true;
}

// scheme state
bool Parser::scheme_state(int c) {
    // 1. Run at once: every ASCII alphanumeric, "+", "-" and "." from here on
    // is appended, lower-cased, to buffer; c is then the code point after them.
    while (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
        buffer_.push_back(ascii_lower(c));
        c = at(++p_);
    }
    if (c == ':') {
        // 2.2 Set url's scheme to buffer; 2.4 clear buffer.
        url_.scheme = buffer_;
        url_.kind = classify_scheme(url_.scheme);
        buffer_.clear();
        if (url_.kind == SchemeKind::kFile) {
            // 2.5
            state_ = State::kFile;
        } else if (special() && base_ != nullptr && base_->scheme() == url_.scheme) {
            // 2.6 Same special scheme as the base: maybe relative.
            state_ = State::kSpecialRelativeOrAuthority;
        } else if (special()) {
            // 2.7
            state_ = State::kSpecialAuthoritySlashes;
        } else if (at(p_ + 1) == '/') {
            // 2.8
            state_ = State::kPathOrAuthority;
            ++p_;
        } else {
            // 2.9 An opaque path.
            url_.path.clear();
            reserve_rest(url_.path);
            url_.opaque_path = true;
            state_ = State::kOpaquePath;
        }
        return true;
    }
    // 3. Not a scheme after all: start over in the no scheme state.
    buffer_.clear();
    state_ = State::kNoScheme;
    p_ = -1;
    return true;
}

// no scheme state
bool Parser::no_scheme_state(int c) {
    // 1. Without a base, or with an opaque-path base and no fragment, fail.
    if (base_ == nullptr || (base_->has_opaque_path() && c != '#'))
        return false;
    if (base_->has_opaque_path() && c == '#') {
        // 2. Only a fragment against an opaque-path base.
        url_.scheme.assign(base_->scheme());
        url_.kind = UrlBuilder::kind(*base_);
        copy_base_path_and_query();
        start_fragment();
    } else if (UrlBuilder::kind(*base_) != SchemeKind::kFile) {
        // 3.
        state_ = State::kRelative;
        --p_;
    } else {
        // 4.
        state_ = State::kFile;
        --p_;
    }
    return true;
}

// relative state
bool Parser::relative_state(int c) {
    // 2. Set url's scheme to base's scheme.
    url_.scheme.assign(base_->scheme());
    url_.kind = UrlBuilder::kind(*base_);
    if (c == '/' || (special() && c == '\\')) {
        // 3-4.
        state_ = State::kRelativeSlash;
        return true;
    }
    // 5.1 Take the base's authority, path and query.
    copy_base_authority();
    copy_base_path_and_query();
    if (c == '?') {
        start_query();   // 5.2
    } else if (c == '#') {
        start_fragment();   // 5.3
    } else if (c != kEof) {
        // 5.4 Drop the query and the last path segment; the rest is a path.
        url_.has_query = false;
        url_.query.clear();
        shorten_path();
        state_ = State::kPath;
        --p_;
    }
    return true;
}

// Optimisation: the authority and host states classify each byte with one
// lookup in this table instead of a chain of comparisons.
enum : std::uint8_t {
    kEndsAuthority = 1,          // "/", "?", "#"
    kEndsSpecialAuthority = 2,   // "\\", which ends it only for special URLs
    kAtSign = 4,
    kHostDelimiter = 8,   // ":", "[", "]"
};
constexpr auto kAuthorityByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    t['/'] = t['?'] = t['#'] = kEndsAuthority;
    t['\\'] = kEndsSpecialAuthority;
    t['@'] = kAtSign;
    t[':'] = t['['] = t[']'] = kHostDelimiter;
    return t;
}();

// authority state. Run at once: the Standard appends code points to buffer
// until "@" or the end of the authority; at each "@" the buffer so far goes
// to the username until the first ":" and to the password after it, with any
// earlier "@" percent-encoded. That is the same as splitting the text before
// the last "@" at its first ":".
bool Parser::authority_state() {
    const std::size_t start = static_cast<std::size_t>(p_);
    const std::uint8_t ends = special() ? kEndsAuthority | kEndsSpecialAuthority : kEndsAuthority;
    std::size_t end = start;
    std::size_t last_at = std::string_view::npos;
    while (end < n_) {
        const std::uint8_t cls = kAuthorityByteClass[static_cast<unsigned char>(in_[end])];
        if ((cls & ends) != 0)
            break;
        if (cls == kAtSign)
            last_at = end;
        ++end;
    }
    std::size_t host_start = start;
    if (last_at != std::string_view::npos) {
        // 1. User info.
        const std::string_view userinfo = in_.substr(start, last_at - start);
        const std::size_t colon = userinfo.find(':');
        url_.username.clear();
        url_.password.clear();
        percent_encode_append<kUserinfoPercentEncodeSet>(url_.username, userinfo.substr(0, colon));
        if (colon != std::string_view::npos)
            percent_encode_append<kUserinfoPercentEncodeSet>(url_.password, userinfo.substr(colon + 1));
        // 2.1 "@" seen and nothing after it: host-missing, failure.
        if (last_at + 1 == end)
            return false;
        host_start = last_at + 1;
    }
    // 2.2 Go back to where the host begins and parse it in the host state.
    p_ = static_cast<std::ptrdiff_t>(host_start) - 1;
    state_ = State::kHost;
    return true;
}

// host state (and hostname state). Run at once up to the ":" that starts the
// port (outside brackets) or the end of the authority.
bool Parser::host_state() {
    const std::size_t start = static_cast<std::size_t>(p_);
    const std::uint8_t ends = special() ? kEndsAuthority | kEndsSpecialAuthority : kEndsAuthority;
    std::size_t end = start;
    bool inside_brackets = false;
    while (end < n_) {
        const std::uint8_t cls = kAuthorityByteClass[static_cast<unsigned char>(in_[end])];
        if ((cls & ends) != 0)
            break;
        if (cls == kHostDelimiter) {
            const char ch = in_[end];
            if (ch == ':' && !inside_brackets)
                break;
            // 4.1-4.2
            if (ch == '[')
                inside_brackets = true;
            if (ch == ']')
                inside_brackets = false;
        }
        ++end;
    }
    const std::string_view buffer = in_.substr(start, end - start);
    if (end < n_ && in_[end] == ':') {
        // 2.1 An empty host before a port: failure.
        if (buffer.empty())
            return false;
        // 2.3-2.5
        if (!host_parse(buffer, !special(), url_.host))
            return false;
        url_.has_host = true;
        state_ = State::kPort;
        p_ = static_cast<std::ptrdiff_t>(end);
        return true;
    }
    // 3.1 A special URL needs a host.
    if (special() && buffer.empty())
        return false;
    // 3.3-3.4
    if (!host_parse(buffer, !special(), url_.host))
        return false;
    url_.has_host = true;
    state_ = State::kPathStart;
    p_ = static_cast<std::ptrdiff_t>(end) - 1;
    return true;
}

// port state. Run at once over the digits.
bool Parser::port_state() {
    const std::size_t start = static_cast<std::size_t>(p_);
    std::size_t end = start;
    std::uint32_t port = 0;
    while (end < n_ && is_ascii_digit(static_cast<unsigned char>(in_[end]))) {
        // 2.1.2 Anything above 65535 fails; stopping the sum there keeps leading
        // zeros ("0000080") working without overflow.
        port = port * 10 + static_cast<std::uint32_t>(in_[end] - '0');
        if (port > 65535)
            return false;
        ++end;
    }
    // 3. Any other code point is port-invalid.
    if (!ends_authority(at(static_cast<std::ptrdiff_t>(end))))
        return false;
    if (end > start) {
        // 2.1.3 The scheme's default port is kept as null.
        url_.port = static_cast<int>(port) == default_port(url_.kind) ? -1 : static_cast<std::int32_t>(port);
    }
    // 2.3
    state_ = State::kPathStart;
    p_ = static_cast<std::ptrdiff_t>(end) - 1;
    return true;
}

// file state
bool Parser::file_state(int c) {
    // 1-2. A file URL always has a host, empty to start with.
    url_.scheme = "file";
    url_.kind = SchemeKind::kFile;
    url_.host.clear();
    url_.has_host = true;
    if (c == '/' || c == '\\') {
        // 3.
        state_ = State::kFileSlash;
    } else if (base_ != nullptr && UrlBuilder::kind(*base_) == SchemeKind::kFile) {
        // 4.1
        url_.has_host = base_->has_host();
        url_.host.assign(base_->hostname_view());
        copy_base_path_and_query();
        if (c == '?') {
            start_query();   // 4.2
        } else if (c == '#') {
            start_fragment();   // 4.3
        } else if (c != kEof) {
            // 4.4
            url_.has_query = false;
            url_.query.clear();
            if (!starts_with_windows_drive_letter(from_pointer()))
                shorten_path();
            else
                url_.path.clear();   // a new drive letter replaces the base's path
            state_ = State::kPath;
            --p_;
        }
    } else {
        // 5.
        state_ = State::kPath;
        --p_;
    }
    return true;
}

// file slash state
bool Parser::file_slash_state(int c) {
    if (c == '/' || c == '\\') {
        // 1.
        state_ = State::kFileHost;
        return true;
    }
    // 2.1 Against a file base: keep its host, and its drive letter unless the
    // input brings its own.
    if (base_ != nullptr && UrlBuilder::kind(*base_) == SchemeKind::kFile) {
        url_.has_host = base_->has_host();
        url_.host.assign(base_->hostname_view());
        const std::string_view base_drive = first_segment(base_->path_view());
        if (!starts_with_windows_drive_letter(from_pointer()) && is_normalized_windows_drive_letter(base_drive)) {
            url_.path += '/';
            url_.path += base_drive;
        }
    }
    // 2.2
    state_ = State::kPath;
    --p_;
    return true;
}

// file host state. Run at once up to "/", "\", "?", "#" or EOF.
bool Parser::file_host_state() {
    const std::size_t start = static_cast<std::size_t>(p_);
    std::size_t end = start;
    while (end < n_) {
        const char ch = in_[end];
        if (ch == '/' || ch == '\\' || ch == '?' || ch == '#')
            break;
        ++end;
    }
    const std::string_view buffer = in_.substr(start, end - start);
    // 1. "decrease pointer by 1".
    p_ = static_cast<std::ptrdiff_t>(end) - 1;
    if (is_windows_drive_letter(buffer)) {
        // 1.1 "file://C|/": the drive letter is the path, not a host. buffer is
        // kept for the path state: it becomes the open segment.
        url_.path += '/';
        segment_start_ = url_.path.size();
        url_.path += buffer;
        state_ = State::kPath;
    } else if (buffer.empty()) {
        // 1.2 The empty host.
        url_.host.clear();
        url_.has_host = true;
        state_ = State::kPathStart;
    } else {
        // 1.3
        if (!host_parse(buffer, !special(), url_.host))
            return false;
        if (url_.host == "localhost")
            url_.host.clear();
        url_.has_host = true;
        state_ = State::kPathStart;
    }
    return true;
}

// Bytes that the path state copies as they are, inside a segment.
constexpr auto kPathRunByte = [] {
    std::array<bool, 256> t{};
    for (unsigned c = 0; c < 256; ++c)
        t[c] = !kPathPercentEncodeSet.contains(static_cast<unsigned char>(c)) &&
               !kSpecialPathSegmentEnd.contains(static_cast<unsigned char>(c));
    return t;
}();

// path state. The segment being read (the Standard's buffer) is written
// straight into url's path after a "/", from segment_start_ on; at the end
// of the segment it is kept, fixed up or taken back out.
//
// Optimisation: after a "/" the state stays the path state, so rather than
// going back round run()'s loop for the next code point, this loop takes it
// at once; it returns when the path ends (p_ is then at the "?", "#" or EOF
// that ended it, as the Standard's pointer would be).
void Parser::path_state(int c) {
    while (true) {
        const bool slash = c == '/' || (special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
            // 1. The end of a segment.
            std::string_view buffer;
            if (segment_start_ != std::string::npos)
                buffer = std::string_view(url_.path).substr(segment_start_);
            if (is_double_dot_segment(buffer)) {
                // 1.2 ".." drops the last segment; at the end of the path it leaves an
                // empty one so that "/a/b/.." serializes as "/a/".
                url_.path.resize(segment_start_ - 1);
                shorten_path();
                if (!slash)
                    url_.path += '/';
            } else if (is_single_dot_segment(buffer)) {
                // 1.3
                url_.path.resize(segment_start_ - 1);
                if (!slash)
                    url_.path += '/';
            } else if (segment_start_ == std::string::npos) {
                // 1.4 An empty segment.
                url_.path += '/';
            } else if (url_.kind == SchemeKind::kFile && segment_start_ == 1 && is_windows_drive_letter(buffer)) {
                // 1.4.1 A file URL's first segment "C|" becomes "C:".
                url_.path[segment_start_ + 1] = ':';
            }
            // 1.5
            segment_start_ = std::string::npos;
            // 1.6-1.7
            if (c == '?')
                start_query();
            if (c == '#')
                start_fragment();
            if (!slash)
                return;
            // The next code point, still in the path state.
            c = at(++p_);
            continue;
        }
        // Optimisation: at the start of a segment, copy at once a run of whole
        // segments that step 1 and step 2 would keep as they are: no byte to
        // percent-encode, no "\\", and no segment starting with "." or "%" (every
        // single- and double-dot segment does). File URLs, with their drive
        // letters, take the plain way. The last segment of the run stays open.
        if (segment_start_ == std::string::npos && url_.kind != SchemeKind::kFile && c != '.' && c != '%') {
            const auto start = static_cast<std::size_t>(p_);
            std::size_t end = start, last_segment = start;
            while (end < n_) {
                const auto b = static_cast<unsigned char>(in_[end]);
                // A "/" is copied too when the segment after it does not start with
                // "." or "%". One exit test per byte, rather than a branch on
                // whether it is a "/", which comes at no predictable place.
                const bool plain_slash = b == '/' && end + 1 < n_ && in_[end + 1] != '.' && in_[end + 1] != '%';
                if (!kPathRunByte[b] && !plain_slash)
                    break;
                last_segment = plain_slash ? end + 1 : last_segment;
                ++end;
            }
            url_.path += '/';
            url_.path.append(in_.data() + start, end - start);
            segment_start_ = url_.path.size() - (end - last_segment);
            p_ = static_cast<std::ptrdiff_t>(end);
            c = at(p_);
            continue;
        }
        // 2. Run at once: percent-encode up to the end of the segment.
        if (segment_start_ == std::string::npos) {
            url_.path += '/';
            segment_start_ = url_.path.size();
        }
        const auto start = static_cast<std::size_t>(p_);
        const std::size_t end =
            special() ? percent_encode_until<kPathPercentEncodeSet, kSpecialPathSegmentEnd>(url_.path, in_, start)
                      : percent_encode_until<kPathPercentEncodeSet, kPathSegmentEnd>(url_.path, in_, start);
        p_ = static_cast<std::ptrdiff_t>(end);
        c = at(p_);
    }
}

// opaque path state
void Parser::opaque_path_state(int c) {
    if (c == '?') {
        start_query();   // 1.
    } else if (c == '#') {
        start_fragment();   // 2.
    } else if (c == ' ') {
        // 3. A space right before "?" or "#" is encoded so that it cannot end up
        // trailing the path.
        const int next = at(p_ + 1);
        if (next == '?' || next == '#')
            url_.path += "%20";
        else
            url_.path += ' ';
    } else if (c != kEof) {
        // 4. Run at once up to "?", "#" or a space, with the C0 control set.
        const std::size_t end = percent_encode_until<kC0ControlPercentEncodeSet, kOpaquePathRunEnd>(
            url_.path, in_, static_cast<std::size_t>(p_));
        p_ = static_cast<std::ptrdiff_t>(end) - 1;
    }
}

// Which of kNonAscii and kTabOrNewline occur in s, in one pass over the
// input before parsing.
constexpr unsigned kNonAscii = 1, kTabOrNewline = 2;
unsigned classify_input(std::string_view s) noexcept {
    // Optimisation: the loop only ORs bytes together, without a branch, so the
    // compiler can take many bytes per instruction.
    unsigned char any_high = 0, any_tab_or_newline = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        any_high |= c;
        any_tab_or_newline |= static_cast<unsigned char>((c == '\t') | (c == '\n') | (c == '\r'));
    }
    return ((any_high & 0x80) != 0 ? kNonAscii : 0U) | (any_tab_or_newline != 0 ? kTabOrNewline : 0U);
}

// The record is reused between calls on one thread so that steady parsing
// does not allocate for it; very large ones are released.
thread_local UrlRecord t_record;

void release_if_large(UrlRecord& r) {
    constexpr std::size_t kKeep = 64 * 1024;
    auto trim = [](std::string& s) {
        if (s.capacity() > kKeep)
            std::string().swap(s);
    };
    trim(r.path);
    trim(r.query);
    trim(r.fragment);
    trim(r.username);
    trim(r.password);
    trim(r.host);
}

std::optional<Url> basic_url_parse(std::string_view input, const Url* base) {
    // Invalid UTF-8 becomes U+FFFD first, so the rest sees valid UTF-8.
    // One pass finds whether there is anything to clean up at all.
    const unsigned found = classify_input(input);
    // Invalid UTF-8 becomes U+FFFD first, so the rest sees valid UTF-8.
    std::string storage;
    if ((found & kNonAscii) != 0 && !is_valid_utf8(input)) {
        storage = replace_invalid_utf8(input);
        input = storage;
    }
    // 1. Remove leading and trailing C0 control or space.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    // 2. Remove all ASCII tab or newline.
    if ((found & kTabOrNewline) != 0) {
        std::string cleaned;
        cleaned.reserve(input.size());
        for (char ch : input)
            if (ch != '\t' && ch != '\n' && ch != '\r')
                cleaned.push_back(ch);
        storage = std::move(cleaned);
        input = storage;
    }
    UrlRecord& record = t_record;
    record.clear();
    Parser parser(input, base, record);
    if (!parser.run()) {
        release_if_large(record);
        return std::nullopt;
    }
    // Optimisation: the result is made from the serialized URL directly; an
    // empty std::optional<Url> filled in later costs a clearing of its storage.
    std::optional<Url> result(UrlBuilder::serialize(record));
    release_if_large(record);
    return result;
}

}   // namespace
}   // namespace url::detail

namespace url {

std::optional<Url> parse(std::string_view input, const Url* base) noexcept {
    try {
        return detail::basic_url_parse(input, base);
    } catch (...) {
        // Only std::bad_alloc can get here; the caller sees a failure.
        return std::nullopt;
    }
}

}   // namespace url
