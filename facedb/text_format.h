#pragma once
// Formatted text of any length: std::snprintf's formats, into a std::string.
//
// Requires: format and its arguments as std::printf takes them (the compiler checks them).
// Ensures: the whole text, never cut at a buffer's size; "" when the format is invalid.

#include <string>

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
