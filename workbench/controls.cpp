/*
 * Turns the texts of edit fields into numbers and numbers back into text, and holds the item texts
 * of the lists. Both floating-point readers first cut out the numeric prefix with one shared
 * scanner and hand only that to the C library, while the integer reader accumulates its digits
 * itself. A reader writes its output argument only on success, so a caller can pass a variable
 * that already holds a fallback value.
 */
#include "workbench/controls.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

const char* const NNListNames[3] = {"NPCA", "MLP", "NN Metric"};
const char* const DrawScaleNames[5] = {"1", "2", "4", "8", "16"};
const char* const LearnLoopsItems[5] = {"1", "10", "100", "1000", "10000"};
const char* const ProtocolRuleNames[ProtocolRuleCount] = {"TrainingPercent split", "k-fold cross-validation",
                                                          "leave-one-out", "n images per person",
                                                          "training and test lists"};

namespace {
// Index of the first character after the blanks that scanf's conversions skip.
std::size_t SkipBlanks(const std::string& text) {
    // isspace is undefined for negative values, which a plain char above 127 may have, hence the
    // cast.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }
}  // namespace

bool ReadInt(const std::string& text, int& value) {
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !IsDigit(text[i])) return false;
    long long magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Capping at 2147483648 in every round keeps the next multiplication inside long long
        // however many digits follow. That cap is one above INT_MAX so that INT_MIN stays
        // reachable: "-99999999999" gives -2147483648, while "99999999999" is lowered to
        // 2147483647 below.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    long long v = negative ? -magnitude : magnitude;
    if (v > INT_MAX) v = INT_MAX;
    value = static_cast<int>(v);
    return true;
}

namespace {
// The number at the start of text by scanf's "%f" rule, or "" when there is none.
std::string NumberPrefix(const std::string& text) {
    const std::size_t start = SkipBlanks(text);
    std::size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    // One digit on either side of the point is enough: ".5" and "5." pass, "-." does not.
    if (digits == 0) return "";
    // An exponent counts only when digits follow it, as with scanf.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // j looks ahead while i stays behind the mantissa, so "2e+" yields "2" and "2e+3x" yields
        // "2e+3".
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) ++j;
            i = j;
        }
    }
    return text.substr(start, i - start);
}
}  // namespace

bool ReadFloat(const std::string& text, float& value) {
    const std::string number = NumberPrefix(text);
    if (number.empty()) return false;
    const float v = std::strtof(number.c_str(), nullptr);
    // strtof returns infinity on overflow, so "1e50" is refused here although ReadDouble takes it.
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ReadDouble(const std::string& text, double& value) {
    const std::string number = NumberPrefix(text);
    if (number.empty()) return false;
    const double v = std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string FormatG(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

std::string FormatInt(int value) { return std::to_string(value); }

std::string FormatDouble(double value) {
    char buffer[64];
    // to_chars writes no terminating zero, so the string must end at r.ptr.
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, r.ptr);
}
