/*
 * Turns the texts of options into checked numbers, list indexes or a checked directory, and throws
 * an OptionError for what it refuses. The integer and the floating parsers share one path:
 * SkipPlus drops a leading plus, std::from_chars converts, and the result counts only if the
 * conversion reached the end of the text; the range is tested after that. The list lookups compare
 * item texts exactly, case included. No function keeps state between calls.
 */
#include "workbench/option_text.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "workbench/json_text.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IsDigits(const std::string& text) {
    // std::stoi throws on an empty text, so FindItem relies on this answer being false for one.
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
    // A lone "+" returns end here; from_chars then sees an empty range and reports
    // invalid_argument, so the callers refuse it.
    return begin;
}

}  // namespace

long long ParseInt(const std::string& text, const std::string& option, long long min, long long max) {
    const char* end = text.data() + text.size();
    const char* begin = SkipPlus(text.data(), end);
    long long value = 0;
    // A refused sign takes the form of a failed conversion, so the test below handles both alike.
    const auto [ptr, ec] = begin == nullptr ? std::from_chars_result{end, std::errc::invalid_argument}
                                            : std::from_chars(begin, end, value);
    // from_chars skips no blanks and stops at the first foreign character: "12x" leaves ptr at the
    // x and is refused. An overflow passes this test, because a text of thirty digits is still an
    // integer and deserves the range message below.
    if (text.empty() || ptr != end || (ec != std::errc() && ec != std::errc::result_out_of_range))
        throw OptionError{"option " + option + ": expected an integer, got " + Quoted(text)};
    if (ec == std::errc::result_out_of_range || value < min || value > max)
        throw OptionError{"option " + option + ": " + Quoted(text) + " is out of range " + std::to_string(min) +
                         ".." + std::to_string(max)};
    return value;
}

namespace {

template <class T>
T ParseNumber(const std::string& text, const std::string& option, T min, T max) {
    const char* end = text.data() + text.size();
    const char* begin = SkipPlus(text.data(), end);
    T value = 0;
    const auto [ptr, ec] = begin == nullptr ? std::from_chars_result{end, std::errc::invalid_argument}
                                            : std::from_chars(begin, end, value);
    // Unlike in ParseInt, a magnitude T cannot hold, such as 1e999, is refused here as no number.
    // from_chars also reads "inf" and "nan"; isfinite must stop them, since a NaN would pass both
    // comparisons of the range test.
    if (text.empty() || ptr != end || ec != std::errc() || !std::isfinite(value))
        throw OptionError{"option " + option + ": expected a number, got " + Quoted(text)};
    if (value < min || value > max)
        throw OptionError{"option " + option + ": " + Quoted(text) + " is out of range " + JsonNumber(min) + ".." +
                         JsonNumber(max)};
    return value;
}

}  // namespace

float ParseFloat(const std::string& text, const std::string& option, float min, float max) {
    return ParseNumber(text, option, min, max);
}

double ParseDouble(const std::string& text, const std::string& option, double min, double max) {
    return ParseNumber(text, option, min, max);
}

float ParseInputScale(const std::string& text) {
    const float largest = std::numeric_limits<float>::max();
    const float value = ParseFloat(text, "--input-scale", -largest, largest);
    // The limits apply to the magnitude, which a single min..max cannot express: -0.5 passes,
    // while 0 and 1e-7 are refused.
    if (std::fabs(value) < MinInputScale || std::fabs(value) > MaxInputScale)
        throw OptionError{std::string("option --input-scale: expected a number of magnitude ") + InputScaleRange +
                          " (every pixel is divided by it), got " + Quoted(text)};
    return value;
}

int FindItem(const std::string& text, const char* const* items, int count, const std::string& option) {
    for (int i = 0; i < count; ++i)
        if (text == items[i]) return i;
    // At most nine digits keep std::stoi from overflowing, as 999999999 still fits a 32-bit int.
    // Leading zeros are allowed, so "02" means index 2.
    if (IsDigits(text) && text.size() <= 9) {
        const int index = std::stoi(text);
        if (index < count) return index;
    }
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + Quoted(items[i]);
    throw OptionError{"option " + option + ": unknown item " + Quoted(text) + "; expected one of " + list +
                     " or an index 0.." + std::to_string(count - 1)};
}

void CheckDatabaseDirectory(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) throw OptionError{"cannot read database \"" + path + "\": no such directory"};
    if (!fs::is_directory(st)) throw OptionError{"cannot read database \"" + path + "\": not a directory"};
    // Opening the iterator is the real test of access: a directory can exist and still refuse to
    // be listed, which only ec tells.
    fs::directory_iterator it(path, ec);
    if (ec) throw OptionError{"cannot read database \"" + path + "\": " + ec.message()};
}

int FindItemText(const std::string& text, const char* const* items, int count, const std::string& option) {
    for (int i = 0; i < count; ++i)
        if (text == items[i]) return i;
    throw OptionError{"option " + option + ": unknown item " + Quoted(text) + "; expected one of " +
                     ItemTexts(items, count)};
}

std::string ItemTexts(const char* const* items, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) list += (i ? ", " : "") + Quoted(items[i]);
    return list;
}
