#include "cli/cli_args.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IsDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char ch : text)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// Start of the digits of a number text: one leading '+' is allowed, as scanf allows it, but
// a sign after it ("+-1", "++1") makes the text no number (nullptr).
const char* SkipPlus(const char* begin, const char* end) {
    if (begin == end || *begin != '+') return begin;
    ++begin;
    if (begin != end && (*begin == '+' || *begin == '-')) return nullptr;
    return begin;
}

}  // namespace

ArgParser::ArgParser(const std::vector<std::string>& args, std::initializer_list<std::string> valueOptions,
                     std::initializer_list<std::string> flagOptions) {
    auto isValueOption = [&](const std::string& name) {
        for (const std::string& v : valueOptions)
            if (v == name) return true;
        return false;
    };
    auto isFlag = [&](const std::string& name) {
        for (const std::string& f : flagOptions)
            if (f == name) return true;
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.size() < 3 || arg.compare(0, 2, "--") != 0)
            throw UsageError{"unexpected argument " + Quoted(arg)};
        const std::size_t eq = arg.find('=');
        const std::string name = arg.substr(0, eq);
        if (isFlag(name)) {
            if (eq != std::string::npos) throw UsageError{"option " + name + " takes no value"};
            flags_[name] = true;
        } else if (isValueOption(name)) {
            if (eq != std::string::npos) {
                values_[name] = arg.substr(eq + 1);
            } else {
                if (i + 1 >= args.size()) throw UsageError{"option " + name + " needs a value"};
                values_[name] = args[++i];
            }
        } else {
            throw UsageError{"unknown option " + Quoted(name)};
        }
    }
}

bool ArgParser::Flag(const std::string& name) const { return flags_.count(name) > 0; }

std::optional<std::string> ArgParser::Value(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string ArgParser::Value(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

std::string ArgParser::Required(const std::string& name) const {
    auto it = values_.find(name);
    if (it == values_.end()) throw UsageError{"missing option " + name};
    if (it->second.empty()) throw UsageError{"option " + name + " needs a non-empty value"};
    return it->second;
}

long long ArgParser::Int(const std::string& name, long long fallback, long long min, long long max) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : ParseInt(it->second, name, min, max);
}

unsigned int ArgParser::UInt(const std::string& name, unsigned int fallback) const {
    return static_cast<unsigned int>(Int(name, fallback, 0, 4294967295LL));
}

float ArgParser::Float(const std::string& name, float fallback, float min, float max) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : ParseFloat(it->second, name, min, max);
}

int ArgParser::Item(const std::string& name, const char* const* items, int count, int fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : FindItem(it->second, items, count, name);
}

int ArgParser::TextItem(const std::string& name, const char* const* items, int count, int fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : FindItemText(it->second, items, count, name);
}

long long ParseInt(const std::string& text, const std::string& option, long long min, long long max) {
    const char* end = text.data() + text.size();
    const char* begin = SkipPlus(text.data(), end);
    long long value = 0;
    const auto [ptr, ec] = begin == nullptr ? std::from_chars_result{end, std::errc::invalid_argument}
                                            : std::from_chars(begin, end, value);
    if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw UsageError{"option " + option + ": expected an integer, got " + Quoted(text)};
    if (ec == std::errc::result_out_of_range || value < min || value > max)
        throw UsageError{"option " + option + ": " + Quoted(text) + " is out of range " + std::to_string(min) +
                         ".." + std::to_string(max)};
    return value;
}

float ParseFloat(const std::string& text, const std::string& option, float min, float max) {
    const char* end = text.data() + text.size();
    const char* begin = SkipPlus(text.data(), end);
    float value = 0.0f;
    const auto [ptr, ec] = begin == nullptr ? std::from_chars_result{end, std::errc::invalid_argument}
                                            : std::from_chars(begin, end, value);
    if (text.empty() || ptr != end || ec != std::errc() || !std::isfinite(value))
        throw UsageError{"option " + option + ": expected a number, got " + Quoted(text)};
    if (value < min || value > max)
        throw UsageError{"option " + option + ": " + Quoted(text) + " is out of range " + JsonNumber(min) + ".." +
                         JsonNumber(max)};
    return value;
}

float ParseInputScale(const std::string& text) {
    const float largest = std::numeric_limits<float>::max();
    const float value = ParseFloat(text, "--input-scale", -largest, largest);
    if (std::fabs(value) < MinInputScale || std::fabs(value) > MaxInputScale)
        throw UsageError{std::string("option --input-scale: expected a number of magnitude ") + InputScaleRange +
                         " (every pixel is divided by it), got " + Quoted(text)};
    return value;
}

int FindItem(const std::string& text, const char* const* items, int count, const std::string& option) {
    for (int i = 0; i < count; ++i)
        if (text == items[i]) return i;
    if (IsDigits(text) && text.size() <= 9) {
        const int index = std::stoi(text);
        if (index < count) return index;
    }
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + Quoted(items[i]);
    throw UsageError{"option " + option + ": unknown item " + Quoted(text) + "; expected one of " + list +
                     " or an index 0.." + std::to_string(count - 1)};
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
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
        if (ch >= 0xC2 && ch <= 0xDF) len = 2, cp = ch & 0x1F;
        else if (ch >= 0xE0 && ch <= 0xEF) len = 3, cp = ch & 0x0F;
        else if (ch >= 0xF0 && ch <= 0xF4) len = 4, cp = ch & 0x07;
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof(buf), value);
    return std::string(buf, result.ptr);
}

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
    if (!body_.empty()) body_ += ",";
    body_ += JsonString(key) + ":" + json;
    return *this;
}
JsonObject& JsonObject::Add(const std::string& key, const std::string& value) { return AddRaw(key, JsonString(value)); }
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

void CheckDatabaseDirectory(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw UsageError{"cannot read database \"" + path + "\": no such directory"};
    if (!fs::is_directory(st)) throw UsageError{"cannot read database \"" + path + "\": not a directory"};
    fs::directory_iterator it(path, ec);
    if (ec) throw UsageError{"cannot read database \"" + path + "\": " + ec.message()};
}

int FindItemText(const std::string& text, const char* const* items, int count, const std::string& option) {
    for (int i = 0; i < count; ++i)
        if (text == items[i]) return i;
    throw UsageError{"option " + option + ": unknown item " + Quoted(text) + "; expected one of " +
                     ItemTexts(items, count)};
}

std::string ItemTexts(const char* const* items, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + Quoted(items[i]);
    return list;
}
