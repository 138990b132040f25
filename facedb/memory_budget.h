#pragma once
// How much memory the program may still take, so that a large database or its computed data
// are refused with a clear text before they are allocated, instead of the system killing the
// program half-way (or swapping for an hour).
//
// Available memory: the system's MemAvailable (/proc/meminfo; the physical memory when that
// cannot be read), less what the address-space limit (RLIMIT_AS) leaves, when one is set.

#include <cstdint>
#include <string>

std::uint64_t AvailableMemory();

// "" when `bytes` more can be taken, counting `released` bytes that the allocation frees first
// (the data it replaces); otherwise "<what> need 812 MB; 301 MB of memory is available".
std::string MemoryShortage(std::uint64_t bytes, const std::string& what, std::uint64_t released = 0);

// "812 MB", "3.2 GB", "512 kB", "12 bytes".
std::string MemoryText(std::uint64_t bytes);

// Tests pretend the machine has `bytes` available (0: the system's own figure again).
void SetAvailableMemoryForTesting(std::uint64_t bytes);
