/*
 * Text goes through the byte writer, which stages it under the target's name plus ".part" and
 * turns a failure into false and a message; CSV quoting stands apart and touches no file.
 */
#include "experiments/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

bool WriteBytesAtomically(const std::string& path, const void* data, std::size_t size, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot write \"" + path + "\": " + why;
        return false;
    };
    if (path.empty()) return fail("no file name");
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) return fail(std::strerror(errno));
    const bool written = std::fwrite(data, 1, size, f) == size;
    // Kept before fclose, which may overwrite errno.
    const int savedErrno = errno;
    // Closing flushes what stdio still buffers, so a full disk may show only here, after fwrite
    // reported every byte.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        std::remove(temp.c_str());
        return fail(std::strerror(written ? errno : savedErrno));
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::remove(temp.c_str());
        return fail(ec.message());
    }
    return true;
}

bool WriteTextFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    return WriteBytesAtomically(path, text.data(), text.size(), error);
}

std::string CsvField(const std::string& text) {
    // Spaces alone cause no quoting, and an empty text stays empty.
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}
