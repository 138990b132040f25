#pragma once
// Reading a small text file a user names (an image list, a pairs file): only a regular file is
// opened, without waiting (a FIFO under that name never holds the program), and only up to a
// bound, so that a wrong name cannot fill the memory.

#include <cstddef>
#include <string>

// Requires nothing. Ensures: true with the whole content in *text; otherwise false with why
// ("it is a directory, not a regular file", "it holds more than 64 MB", the system's reason)
// and *text untouched.
bool ReadTextFile(const std::string& path, std::size_t limit, std::string* text, std::string* why);
