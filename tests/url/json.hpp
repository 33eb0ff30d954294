// A small JSON reader and string writer for the URL tests and url_probe.
// Enough for the web-platform-tests data: objects, arrays, strings, numbers,
// true/false/null. A "\uXXXX" escape of a lone surrogate (IdnaTestV2.json has
// two) becomes U+FFFD, which is what a browser's USVString conversion makes
// of it before the URL parser sees it; every other case is kept.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvel_test {

struct JsonMember;

struct Json {
    enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
    Type type = Type::kNull;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Json> array;
    std::vector<JsonMember> object;

    bool is_null() const { return type == Type::kNull; }
    bool is_string() const { return type == Type::kString; }
    bool is_object() const { return type == Type::kObject; }
    // The member named `key`, or nullptr.
    const Json* find(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    Json value;
};

inline const Json* Json::find(std::string_view key) const {
    for (const auto& member : object)
        if (member.key == key)
            return &member.value;
    return nullptr;
}

class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : s_(text) {}

    // Parses one value that must fill the whole text (surrounding white space
    // allowed). On failure returns nullopt and error() says why.
    std::optional<Json> parse_document() {
        Json v;
        skip_ws();
        if (!value(v, 0))
            return std::nullopt;
        skip_ws();
        if (i_ != s_.size())
            return fail("trailing characters");
        return v;
    }
    const std::string& error() const { return error_; }

  private:
    std::nullopt_t fail(const char* why) {
        if (error_.empty())
            error_ = std::string(why) + " at offset " + std::to_string(i_);
        return std::nullopt;
    }
    bool bad(const char* why) {
        fail(why);
        return false;
    }
    void skip_ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    bool literal(std::string_view word) {
        if (s_.substr(i_, word.size()) != word)
            return bad("unknown literal");
        i_ += word.size();
        return true;
    }
    bool value(Json& out, int depth) {
        if (depth > 64)
            return bad("nesting too deep");
        if (i_ >= s_.size())
            return bad("unexpected end");
        switch (s_[i_]) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': out.type = Json::Type::kString; return string(out.string);
        case 't':
            out.type = Json::Type::kBool;
            out.boolean = true;
            return literal("true");
        case 'f':
            out.type = Json::Type::kBool;
            out.boolean = false;
            return literal("false");
        case 'n': out.type = Json::Type::kNull; return literal("null");
        default: return number(out);
        }
    }
    bool number(Json& out) {
        const std::size_t start = i_;
        while (i_ < s_.size() && std::string_view("+-0123456789.eE").find(s_[i_]) != std::string_view::npos)
            ++i_;
        if (i_ == start)
            return bad("unexpected character");
        out.type = Json::Type::kNumber;
        out.number = std::stod(std::string(s_.substr(start, i_ - start)));
        return true;
    }
    bool array(Json& out, int depth) {
        out.type = Json::Type::kArray;
        ++i_;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == ']')
            return ++i_, true;
        while (true) {
            Json item;
            skip_ws();
            if (!value(item, depth + 1))
                return false;
            out.array.push_back(std::move(item));
            skip_ws();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']')
                return ++i_, true;
            return bad("expected ',' or ']'");
        }
    }
    bool object(Json& out, int depth) {
        out.type = Json::Type::kObject;
        ++i_;
        skip_ws();
        if (i_ < s_.size() && s_[i_] == '}')
            return ++i_, true;
        while (true) {
            skip_ws();
            std::string key;
            if (i_ >= s_.size() || s_[i_] != '"' || !string(key))
                return bad("expected a key");
            skip_ws();
            if (i_ >= s_.size() || s_[i_] != ':')
                return bad("expected ':'");
            ++i_;
            skip_ws();
            Json v;
            if (!value(v, depth + 1))
                return false;
            out.object.push_back(JsonMember{std::move(key), std::move(v)});
            skip_ws();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}')
                return ++i_, true;
            return bad("expected ',' or '}'");
        }
    }
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool hex4(std::uint32_t& v) {
        if (i_ + 4 > s_.size())
            return bad("short \\u escape");
        v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return bad("bad \\u escape");
        }
        return true;
    }
    // Raw bytes must be valid UTF-8 (checked by the caller's decoder below).
    bool raw_utf8(std::string& out) {
        const auto b0 = static_cast<unsigned char>(s_[i_]);
        std::size_t need = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF)
            need = 1;
        else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        } else
            return bad("invalid UTF-8");
        if (i_ + need >= s_.size())
            return bad("invalid UTF-8");
        for (std::size_t k = 1; k <= need; ++k) {
            const auto b = static_cast<unsigned char>(s_[i_ + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
                return bad("invalid UTF-8");
        }
        out.append(s_.substr(i_, need + 1));
        i_ += need + 1;
        return true;
    }
    bool string(std::string& out) {
        ++i_;   // opening quote
        while (true) {
            if (i_ >= s_.size())
                return bad("unterminated string");
            const auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '"')
                return ++i_, true;
            if (c < 0x20)
                return bad("control character in string");
            if (c >= 0x80) {
                if (!raw_utf8(out))
                    return false;
                continue;
            }
            if (c != '\\') {
                out += static_cast<char>(c);
                ++i_;
                continue;
            }
            if (++i_ >= s_.size())
                return bad("unterminated escape");
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!hex4(cp))
                    return false;
                if (cp >= 0xD800 && cp <= 0xDBFF && s_.substr(i_, 2) == "\\u") {
                    const std::size_t save = i_;
                    i_ += 2;
                    std::uint32_t lo = 0;
                    if (!hex4(lo))
                        return false;
                    if (lo >= 0xDC00 && lo <= 0xDFFF) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else {
                        i_ = save;   // the next escape stands on its own
                    }
                }
                if (cp >= 0xD800 && cp <= 0xDFFF)
                    cp = 0xFFFD;   // lone surrogate
                append_utf8(out, cp);
                break;
            }
            default: return bad("unknown escape");
            }
        }
    }

    std::string_view s_;
    std::size_t i_ = 0;
    std::string error_;
};

// Writes `s` (UTF-8) as a JSON string literal: quotes, backslashes and
// control characters escaped, everything else as is.
inline void write_json_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

}   // namespace sorvel_test
