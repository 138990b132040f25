/*
 * Answers whether a request for memory fits. MemoryShortage takes the figure of AvailableMemory,
 * adds what the caller will free, and words a refusal with MemoryText when the request is larger.
 * The system's figures are read again at each call, so an answer holds only for that moment. The
 * one piece of state is TestingFigure.
 */
#include "facedb/memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// While not 0 it replaces the whole measurement, the address-space limit included. As 0 means
// "off", a test cannot pretend that nothing is left; 1 is the smallest figure.
std::uint64_t TestingFigure = 0;

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read.
std::uint64_t MemAvailable() {
    std::FILE* f = std::fopen("/proc/meminfo", "r");
    if (f == nullptr) return 0;
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    // sscanf gives 1 only on the line that starts with the label and holds a number; "MemTotal:"
    // gives 0 and the loop reads on.
    while (!found && std::fgets(line, sizeof line, f) != nullptr)
        found = std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1;
    std::fclose(f);
    return found ? static_cast<std::uint64_t>(kb) * 1024u : 0;
}

std::uint64_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

// The address space the limit still leaves; UINT64_MAX without a limit.
std::uint64_t AddressSpaceLeft() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long long pages = 0;
    if (f != nullptr) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    // If statm could not be read, pages is 0 and the full limit counts as left.
    const std::uint64_t used = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGE_SIZE));
    const std::uint64_t cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // The difference is unsigned: with the limit already reached it would wrap to a huge figure.
    return used < cap ? cap - used : 0;
}

}  // namespace

std::uint64_t AvailableMemory() {
    if (TestingFigure != 0) return TestingFigure;
    std::uint64_t available = MemAvailable();
    if (available == 0) available = PhysicalMemory();
    const std::uint64_t left = AddressSpaceLeft();
    return left < available ? left : available;
}

std::string MemoryText(std::uint64_t bytes) {
    char text[64];
    const double b = static_cast<double>(bytes);
    if (bytes >= (10ull << 30)) std::snprintf(text, sizeof text, "%.0f GB", b / (1ull << 30));
    else if (bytes >= (1ull << 30)) std::snprintf(text, sizeof text, "%.1f GB", b / (1ull << 30));
    else if (bytes >= (1ull << 20)) std::snprintf(text, sizeof text, "%.0f MB", b / (1ull << 20));
    else if (bytes >= (1ull << 10)) std::snprintf(text, sizeof text, "%.0f kB", b / (1ull << 10));
    else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

std::string MemoryShortage(std::uint64_t bytes, const std::string& what, std::uint64_t released) {
    const std::uint64_t available = AvailableMemory();
    // The sum stops at UINT64_MAX, as a wrapped one would refuse requests that fit. With 301 MB
    // available and 600 MB released, a request for 812 MB passes.
    const std::uint64_t room = available > UINT64_MAX - released ? UINT64_MAX : available + released;
    if (bytes <= room) return "";
    return what + " need " + MemoryText(bytes) + "; " + MemoryText(room) + " of memory is available";
}

void SetAvailableMemoryForTesting(std::uint64_t bytes) { TestingFigure = bytes; }
