/*
 * Writes JSON as plain text and reads back flat objects. On the writing side every member passes
 * through AddRaw, which escapes the key with JsonString and appends to the body_ text; JsonNumber,
 * JsonString and JsonArray make the value texts it joins. On the reading side ParseFlatJson walks
 * the text with one index that the Skip helpers move forward by reference, and stores each value
 * as the raw slice they passed over. FlatJsonNumber and FlatJsonString interpret such a slice only
 * when asked, so a nested object can be kept and parsed again later.
 */
#include "workbench/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // No step in the loop header: a round consumes one byte, or a whole UTF-8 sequence of len
    // bytes.
    for (std::size_t i = 0; i < n;) {
        const unsigned char ch = s[i];
        if (ch < 0x80) {
            switch (ch) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (ch < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof(buf), "\\u%04x", ch);
                        out += buf;
                    } else {
                        out += static_cast<char>(ch);
                    }
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 sequence is copied; anything else becomes U+FFFD.
        std::size_t len = 0;
        unsigned cp = 0;
        // The lead byte gives the length and the top bits of the code point. Bytes 0x80 to 0xC1
        // and 0xF5 up cannot start a valid sequence, so len stays 0 for them.
        if (ch >= 0xC2 && ch <= 0xDF) len = 2, cp = ch & 0x1F;
        else if (ch >= 0xE0 && ch <= 0xEF) len = 3, cp = ch & 0x0F;
        else if (ch >= 0xF0 && ch <= 0xF4) len = 4, cp = ch & 0x07;
        // The length test comes before the loop below so that a sequence cut off at the end of the
        // text is refused without reading past it.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Refuses code points written in more bytes than they need, UTF-16 surrogates, and values
        // above U+10FFFF. For example ED A0 80 has the right bit pattern but decodes to 0xD800, a
        // surrogate.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            // Only the bad byte is consumed, so a valid character right after it survives: C3
            // followed by 'A' gives U+FFFD and then A.
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    // std::to_chars would write inf or nan here, which are not JSON values.
    if (!std::isfinite(value)) return "null";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, result.ptr);
}

// A float needs its own overload: 0.1f gives 0.1 here, but widened to double it would give
// 0.10000000149011612.
std::string JsonNumber(float value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, result.ptr);
}

std::string JsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

JsonObject& JsonObject::AddRaw(const std::string& key, const std::string& json) {
    // An empty body_ means no member yet, since each one adds at least a quoted key and a colon.
    // The comma therefore goes before every member but the first.
    if (!body_.empty()) body_ += ",";
    body_ += JsonString(key) + ":" + json;
    return *this;
}
JsonObject& JsonObject::Add(const std::string& key, const std::string& value) { return AddRaw(key, JsonString(value)); }
// Without this overload a string literal would pick the bool one, because pointer to bool is a
// standard conversion and is preferred to building a std::string.
JsonObject& JsonObject::Add(const std::string& key, const char* value) {
    return AddRaw(key, value == nullptr ? "null" : JsonString(value));
}
JsonObject& JsonObject::Add(const std::string& key, int value) { return AddRaw(key, std::to_string(value)); }
JsonObject& JsonObject::Add(const std::string& key, long long value) { return AddRaw(key, std::to_string(value)); }
JsonObject& JsonObject::Add(const std::string& key, unsigned int value) { return AddRaw(key, std::to_string(value)); }
JsonObject& JsonObject::Add(const std::string& key, double value) { return AddRaw(key, JsonNumber(value)); }
JsonObject& JsonObject::Add(const std::string& key, float value) { return AddRaw(key, JsonNumber(value)); }
JsonObject& JsonObject::Add(const std::string& key, bool value) { return AddRaw(key, value ? "true" : "false"); }
JsonObject& JsonObject::Add(const std::string& key, std::nullptr_t) { return AddRaw(key, "null"); }

namespace {

void SkipSpace(const std::string& t, std::size_t& i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
}

// Moves i past the string starting at t[i] == '"'; false when it does not end.
bool SkipString(const std::string& t, std::size_t& i) {
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\') ++i;
        else if (t[i] == '"') {
            ++i;
            return true;
        }
    }
    return false;
}

// Moves i past one value (nested objects and arrays by bracket depth).
bool SkipValue(const std::string& t, std::size_t& i) {
    if (i >= t.size()) return false;
    if (t[i] == '"') return SkipString(t, i);
    if (t[i] == '{' || t[i] == '[') {
        int depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                // Strings are skipped whole, so a bracket inside one does not change the depth.
                if (!SkipString(t, i)) return false;
                continue;
            }
            if (c == '{' || c == '[') ++depth;
            if (c == '}' || c == ']') --depth;
            ++i;
            if (depth == 0) return true;
        }
        return false;
    }
    // A bare value (number, true, false, null) runs up to a delimiter and is not checked here; an
    // empty one is a failure.
    const std::size_t start = i;
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ' ' && t[i] != '\n') ++i;
    return i > start;
}

std::string Unescape(const std::string& quoted) {
    std::string out;
    // The bounds leave out the first and last characters, which are the quotes the caller passes
    // along.
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        char c = quoted[i];
        if (c == '\\' && i + 2 < quoted.size()) {
            c = quoted[++i];
            switch (c) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'u': {
                    const unsigned long code = std::strtoul(quoted.substr(i + 1, 4).c_str(), nullptr, 16);
                    i += 4;
                    if (code < 0x80) out += static_cast<char>(code);
                    else if (code < 0x800) {
                        out += static_cast<char>(0xC0 | (code >> 6));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    } else {
                        out += static_cast<char>(0xE0 | (code >> 12));
                        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (code & 0x3F));
                    }
                    break;
                }
                default: out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

bool ParseFlatJson(const std::string& text, std::map<std::string, std::string>& fields) {
    std::size_t i = 0;
    SkipSpace(text, i);
    if (i >= text.size() || text[i] != '{') return false;
    ++i;
    for (;;) {
        SkipSpace(text, i);
        // Testing for the brace at the top of each round also accepts {} and leaves fields as it
        // was.
        if (i < text.size() && text[i] == '}') return true;
        if (i >= text.size() || text[i] != '"') return false;
        const std::size_t keyStart = i;
        if (!SkipString(text, i)) return false;
        const std::string key = Unescape(text.substr(keyStart, i - keyStart));
        SkipSpace(text, i);
        if (i >= text.size() || text[i] != ':') return false;
        ++i;
        SkipSpace(text, i);
        const std::size_t valueStart = i;
        if (!SkipValue(text, i)) return false;
        // A key that occurs twice keeps its last value, and entries already in fields stay unless
        // the text names them.
        fields[key] = text.substr(valueStart, i - valueStart);
        SkipSpace(text, i);
        if (i < text.size() && text[i] == ',') ++i;
    }
}

bool FlatJsonNumber(const std::map<std::string, std::string>& fields, const std::string& key, double* value) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.empty()) return false;
    const char c = it->second[0];
    // The first character turns away null, true and quoted strings, and also inf and nan, which
    // strtod would accept.
    if (c != '-' && (c < '0' || c > '9')) return false;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    // The whole text must be consumed, so 12x is refused; *value is written only on success.
    if (end != it->second.c_str() + it->second.size()) return false;
    *value = v;
    return true;
}

std::string FlatJsonString(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.size() < 2 || it->second[0] != '"') return "";
    return Unescape(it->second);
}
