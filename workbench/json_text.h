#pragma once
// JSON text of the results the workbench reports (an experiment, a sweep, a grid), and the
// reading back of the one-level objects it writes itself. Not a general JSON library: the
// writer writes members in the order they are added; the reader keeps nested values raw.
//
//     JsonObject o; o.Add("classes", 40).Add("status", "40 faces"); puts(o.Str().c_str());
//
// Non-finite numbers are written as null; invalid UTF-8 bytes in a string become U+FFFD.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// JSON text of a string, quoted and escaped.
std::string JsonString(const std::string& text);
// Shortest text that reads back as the same double; "null" when not finite.
std::string JsonNumber(double value);
// Shortest text that reads back as the same float; "null" when not finite.
std::string JsonNumber(float value);
// A JSON array of already formatted values (JsonString(...), JsonNumber(...), JsonObject::Str()).
std::string JsonArray(const std::vector<std::string>& items);

// One JSON object, written in the order its members are added. AddRaw takes already
// formatted JSON (a nested object's Str(), or an array from JsonArray).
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
    bool Empty() const { return body_.empty(); }

private:
    std::string body_;
};

// Fills fields with every member of the object in text (raw value texts; strings keep their
// quotes). Returns false, with fields holding what was read so far, when text is not an object.
bool ParseFlatJson(const std::string& text, std::map<std::string, std::string>& fields);
// The number of member key; false when absent, null or not a number.
bool FlatJsonNumber(const std::map<std::string, std::string>& fields, const std::string& key, double* value);
// The string of member key with its escapes undone ("" when absent or not a string).
std::string FlatJsonString(const std::map<std::string, std::string>& fields, const std::string& key);
