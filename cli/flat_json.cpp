/*
 * Splits one JSON object into a map from member name to the raw text of its value, then converts
 * single members on request. The Skip functions share one convention: they move an index past a
 * piece of text without converting it, and ParseFlatJson cuts out what they passed. Conversion
 * waits for FlatJsonNumber and FlatJsonString, so nested objects and arrays cost only a bracket
 * count.
 */
#include "cli/flat_json.h"

#include <cstdlib>

namespace {

void SkipSpace(const std::string& t, std::size_t& i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\n' || t[i] == '\r' || t[i] == '\t')) ++i;
}

// Moves i past the string starting at t[i] == '"'; false when it does not end.
bool SkipString(const std::string& t, std::size_t& i) {
    for (++i; i < t.size(); ++i) {
        // Steps over the escaped character too, so \" does not end the string.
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
            // Strings are skipped whole, so a bracket inside one does not change the depth: ["]"]
            // ends at its last character.
            if (c == '"') {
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
    const std::size_t start = i;
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ' ' && t[i] != '\n') ++i;
    // False when nothing stood there, as in {"a":,}.
    return i > start;
}

std::string Unescape(const std::string& quoted) {
    std::string out;
    // Starts after the opening quote and stops before the closing one.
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

// fields is not cleared first, and a repeated key keeps its last value. Reading stops at the
// object's closing brace; text after it is not looked at.
bool ParseFlatJson(const std::string& text, std::map<std::string, std::string>& fields) {
    std::size_t i = 0;
    SkipSpace(text, i);
    if (i >= text.size() || text[i] != '{') return false;
    ++i;
    for (;;) {
        SkipSpace(text, i);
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
        fields[key] = text.substr(valueStart, i - valueStart);
        SkipSpace(text, i);
        if (i < text.size() && text[i] == ',') ++i;
    }
}

bool FlatJsonNumber(const std::map<std::string, std::string>& fields, const std::string& key, double* value) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.empty()) return false;
    const char c = it->second[0];
    // Turns away null, true, false and quoted strings before strtod sees them.
    if (c != '-' && (c < '0' || c > '9')) return false;
    char* end = nullptr;
    const double v = std::strtod(it->second.c_str(), &end);
    // The whole text must be used up, so "12abc" is no number. On false, *value is left as it was.
    if (end != it->second.c_str() + it->second.size()) return false;
    *value = v;
    return true;
}

std::string FlatJsonString(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    // A raw value without an opening quote, such as a number or null, gives "".
    if (it == fields.end() || it->second.size() < 2 || it->second[0] != '"') return "";
    return Unescape(it->second);
}
