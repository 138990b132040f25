#pragma once
// Shared helpers of the zarvik-cli subcommands: option parsing and a small JSON writer.
//
// Option parsing. A subcommand names its options up front:
//
//     ArgParser args(argv, {"--db", "--seed"}, {"--json", "--mirror"});   // value options, flags
//     std::string db = args.Required("--db");
//     unsigned seed = args.UInt("--seed", 1);
//     bool json = args.Flag("--json");
//
// "--key value" and "--key=value" are both accepted; a repeated option keeps its last value.
// Requires: option names begin with "--". Ensures: the constructor throws UsageError for an
// unknown option, a stray positional argument, a value option without its value or a flag
// given a value; every getter throws UsageError naming the option and the bad text.
//
// The parse functions are also usable alone (ParseInt, ParseFloat, FindItem).

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"

class ArgParser {
public:
    ArgParser(const std::vector<std::string>& args, std::initializer_list<std::string> valueOptions,
              std::initializer_list<std::string> flagOptions);

    bool Flag(const std::string& name) const;
    bool Has(const std::string& name) const { return values_.count(name) > 0; }
    std::optional<std::string> Value(const std::string& name) const;
    std::string Value(const std::string& name, const std::string& fallback) const;
    // The value; UsageError "missing option --name" when absent.
    std::string Required(const std::string& name) const;
    // Integer within [min, max]; fallback when absent.
    long long Int(const std::string& name, long long fallback, long long min, long long max) const;
    // Unsigned 32-bit integer (seeds): 0 .. 4294967295.
    unsigned int UInt(const std::string& name, unsigned int fallback) const;
    // Finite float within [min, max]; fallback when absent.
    float Float(const std::string& name, float fallback, float min, float max) const;
    // Index of an item given by its text or by its index (see FindItem); fallback when absent.
    int Item(const std::string& name, const char* const* items, int count, int fallback) const;
    // Index of an item given by its text only (FindItemText); fallback when absent.
    int TextItem(const std::string& name, const char* const* items, int count, int fallback) const;

private:
    std::map<std::string, std::string> values_;
    std::map<std::string, bool> flags_;
};

// Whole-text integer in [min, max] (decimal, optional sign). Otherwise UsageError:
// "option --seed: expected an integer, got \"12x\"" or "... out of range min..max".
long long ParseInt(const std::string& text, const std::string& option, long long min, long long max);
// Whole-text finite float in [min, max], same errors.
float ParseFloat(const std::string& text, const std::string& option, float min, float max);
// "Input Scale" of the raw input, (p - 128) / scale for every pixel p: a whole-text number
// whose magnitude lies in [MinInputScale, MaxInputScale]. Closer to 0 the input values grow
// so large that the networks' sums overflow to infinity and then NaN (0 divides by zero);
// otherwise UsageError naming the option, the range and the text.
constexpr float MinInputScale = 1e-6f;
constexpr float MaxInputScale = 1e9f;
constexpr const char* InputScaleRange = "1e-6 to 1e9";   // as the help texts and the refusal write it
float ParseInputScale(const std::string& text);

// Index of the item whose text equals `text`, or the index itself when `text` is a whole
// decimal number below count (a text that is also an item, like scale "1", means the item).
// Otherwise UsageError listing the items.
int FindItem(const std::string& text, const char* const* items, int count, const std::string& option);

// Index of the item whose text equals `text`; numbers are not indexes here (the scale items
// "1", "1/2", ... are numbers themselves). Otherwise UsageError listing the items.
int FindItemText(const std::string& text, const char* const* items, int count, const std::string& option);

// The items of a list option, quoted and separated by ", ": "\"1\", \"1/2\", ...".
std::string ItemTexts(const char* const* items, int count);

// Throws UsageError unless path names a directory that can be listed.
void CheckDatabaseDirectory(const std::string& path);

// JSON text of a string, quoted and escaped; invalid UTF-8 bytes become U+FFFD.
std::string JsonString(const std::string& text);

// One JSON object, written in the order its members are added.
//     JsonObject o; o.Add("classes", 40).Add("status", "40 faces"); puts(o.Str().c_str());
// Non-finite floats are written as null. AddRaw takes already formatted JSON (a nested
// object's Str(), or an array from JsonArray).
class JsonObject {
public:
    JsonObject& Add(const std::string& key, const std::string& value);
    JsonObject& Add(const std::string& key, const char* value);
    JsonObject& Add(const std::string& key, int value);
    JsonObject& Add(const std::string& key, long long value);
    JsonObject& Add(const std::string& key, unsigned int value);
    JsonObject& Add(const std::string& key, double value);
    JsonObject& Add(const std::string& key, float value);
    JsonObject& Add(const std::string& key, bool value);
    JsonObject& Add(const std::string& key, std::nullptr_t);
    JsonObject& AddRaw(const std::string& key, const std::string& json);
    std::string Str() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

// A JSON array of already formatted values: JsonArray(items) with each item a JSON text
// (JsonString(...), JsonNumber(...), JsonObject::Str()).
std::string JsonArray(const std::vector<std::string>& items);
// Shortest text that reads back as the same double; "null" when not finite.
std::string JsonNumber(double value);
// Shortest text that reads back as the same float; "null" when not finite.
std::string JsonNumber(float value);
