#pragma once
// Reading a picture file a user named: regular files only, bounded in size, and never waiting
// on what is not a file (a FIFO, a device, a socket), so that a stray entry of a tree can
// neither block an import nor fill the memory.

#include <cstddef>
#include <string>
#include <vector>

// Files above this are refused unread: larger than any picture of 100 megapixels needs.
constexpr std::size_t MaxPictureFileBytes = std::size_t{1} << 30;

// The whole file in bytes. "" on success; otherwise why not, e.g. "it is a FIFO, not a regular
// file", "it is empty", "it is larger than 1 GiB", "cannot be opened: Permission denied".
// Reads at most limit bytes; bytes is left empty on failure.
std::string ReadPictureFile(const std::string& path, std::vector<unsigned char>& bytes,
                            std::size_t limit = MaxPictureFileBytes);

// The first bytes of the file (at most count), as ReadPictureFile refuses what it refuses: for
// telling a picture by its signature before reading the whole of a file that has no
// picture's name.
std::string ReadPictureFileHead(const std::string& path, std::size_t count, std::vector<unsigned char>& bytes);
