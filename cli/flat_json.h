#pragma once
// Reading back the one-level JSON objects that zarvik-cli itself writes (experiment --json):
// members whose values are strings, numbers, true/false/null, or nested objects and arrays
// kept as raw text. Not a general JSON parser: it is for our own output.

#include <map>
#include <string>

// Fills fields with every member of the object in text (raw value texts; strings keep their
// quotes). Returns false, with fields holding what was read so far, when text is not an object.
bool ParseFlatJson(const std::string& text, std::map<std::string, std::string>& fields);
// The number of member key; false when absent, null or not a number.
bool FlatJsonNumber(const std::map<std::string, std::string>& fields, const std::string& key, double* value);
// The string of member key with its escapes undone ("" when absent or not a string).
std::string FlatJsonString(const std::map<std::string, std::string>& fields, const std::string& key);
