#pragma once
// Writing a result file whole or not at all: the text goes to a temporary file beside the
// target, which is renamed over the target only when every byte was written.

#include <string>

// Returns false, with error naming the path and the reason, when the file cannot be written;
// nothing is left under path (nor a temporary file) then.
bool WriteTextFileAtomically(const std::string& path, const std::string& text, std::string* error);
bool WriteBytesAtomically(const std::string& path, const void* data, std::size_t size, std::string* error);

// A CSV field: the text as it is, or quoted (inner quotes doubled) when it holds a comma, a
// quote or a line break.
std::string CsvField(const std::string& text);
