#pragma once
// Reading the texts of options: whole-text numbers within a range and items of a list, with
// error texts that name the option, the text found and what was expected. The command line
// and the Python module share them, so a bad value is refused with the same words by both.

#include <string>

// A bad option value, an unknown option or an unreadable input named by an option: nothing
// was done. The message names the option and the text.
struct OptionError {
    std::string Message;
};

// Whole-text integer in [min, max] (decimal, optional sign). Otherwise OptionError:
// "option --seed: expected an integer, got \"12x\"" or "... out of range min..max".
long long ParseInt(const std::string& text, const std::string& option, long long min, long long max);
// Whole-text finite float in [min, max], same errors.
float ParseFloat(const std::string& text, const std::string& option, float min, float max);
// The same for a double.
double ParseDouble(const std::string& text, const std::string& option, double min, double max);
// "Input Scale" of the raw input, (p - 128) / scale for every pixel p: a whole-text number
// whose magnitude lies in [MinInputScale, MaxInputScale]. Closer to 0 the input values grow
// so large that the networks' sums overflow to infinity and then NaN (0 divides by zero);
// otherwise OptionError naming the option, the range and the text.
constexpr float MinInputScale = 1e-6f;
constexpr float MaxInputScale = 1e9f;
constexpr const char* InputScaleRange = "1e-6 to 1e9";   // as the help texts and the refusal write it
float ParseInputScale(const std::string& text);

// Index of the item whose text equals `text`, or the index itself when `text` is a whole
// decimal number below count (a text that is also an item, like scale "1", means the item).
// Otherwise OptionError listing the items.
int FindItem(const std::string& text, const char* const* items, int count, const std::string& option);
// Index of the item whose text equals `text`; numbers are not indexes here (the scale items
// "1", "1/2", ... are numbers themselves). Otherwise OptionError listing the items.
int FindItemText(const std::string& text, const char* const* items, int count, const std::string& option);
// The items of a list option, quoted and separated by ", ": "\"1\", \"1/2\", ...".
std::string ItemTexts(const char* const* items, int count);

// Throws OptionError unless path names a directory that can be listed.
void CheckDatabaseDirectory(const std::string& path);
