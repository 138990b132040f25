/*
 * Stores comparison scores as text, one record per line with four fields separated by blanks, and
 * reads them back. Names are percent-encoded on writing, so a blank inside a name cannot split a
 * field, and decoded on reading. Writing builds the complete text in memory before any file is
 * touched. Reading collects records in a local vector and hands them over only when the entire
 * file has parsed; the first bad line ends it with its line number.
 */
#include "experiments/score_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "facedb/output_file.h"

namespace {

// The range up to the space covers tabs and line ends, which would break the layout, and the
// percent sign is included so that decoding is unambiguous. The parameter is unsigned because
// bytes from 0x80 up could otherwise be negative and be escaped too.
bool Escaped(unsigned char b) { return b <= ' ' || b == 0x7F || b == '%'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ScoreText(float score) {
    char text[64];
    // Without a precision, to_chars writes the shortest text that from_chars turns back into the
    // same float, whatever the locale. Infinities and NaN are written as words, which from_chars
    // also reads.
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, score);
    return std::string(text, r.ptr);
}

// The fields of a line, split at runs of spaces and tabs.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
        const std::size_t begin = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
        // Blanks at the end of a line leave an empty run here, which must not become a field.
        if (k > begin) fields.push_back(line.substr(begin, k - begin));
    }
    return fields;
}

// Why a line does not give a record, or "".
std::string ParseLine(const std::string& line, ScoreRecord* record) {
    const std::vector<std::string> fields = Fields(line);
    if (fields.size() != 4)
        return "expected 4 fields (claimed_id real_id sample_name score), found " + std::to_string(fields.size());
    const char* const names[3] = {"claimed_id", "real_id", "sample_name"};
    std::string* const into[3] = {&record->ClaimedId, &record->RealId, &record->SampleName};
    for (int k = 0; k < 3; ++k)
        if (!DecodeScoreName(fields[static_cast<std::size_t>(k)], into[k]))
            return std::string(names[k]) + " \"" + fields[static_cast<std::size_t>(k)] +
                   "\" has a \"%\" not followed by two hex digits";
    const std::string& text = fields[3];
    const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), record->Score);
    if (r.ec == std::errc::result_out_of_range) return "score \"" + text + "\" is beyond the range of a float";
    // The end pointer has to reach the end of the field; otherwise 0.5x would pass as 0.5. A
    // leading plus sign is refused as well, since from_chars does not take one.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return "score \"" + text + "\" is not a number";
    return "";
}

// Lets unique_ptr close the file on each return path of the reader; the deleter is not called for
// a null pointer.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string EncodeScoreName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string field;
    field.reserve(name.size());
    for (char c : name) {
        const unsigned char b = static_cast<unsigned char>(c);
        // The two hex digits are the high and the low half of the byte, so the name a b% becomes
        // a%20b%25.
        if (Escaped(b)) {
            field += '%';
            field += hex[b >> 4];
            field += hex[b & 0x0F];
        } else {
            field += c;
        }
    }
    return field;
}

bool DecodeScoreName(const std::string& field, std::string* name) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t k = 0; k < field.size(); ++k) {
        if (field[k] != '%') {
            out += field[k];
            continue;
        }
        // A missing digit counts as a bad one, so a field ending in %4 is refused without reading
        // past its end. For %41 the value is 4 * 16 + 1 = 65, the letter A.
        const int high = k + 1 < field.size() ? HexValue(field[k + 1]) : -1;
        const int low = k + 2 < field.size() ? HexValue(field[k + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step passes the percent sign.
        k += 2;
    }
    *name = std::move(out);
    return true;
}

bool ScoreFileText(const ScoreRecords& records, std::string* text, std::string* error) {
    std::string out;
    for (std::size_t k = 0; k < records.size(); ++k) {
        const ScoreRecord& r = records[k];
        // An empty name encodes to nothing, and since the reader treats a run of blanks as one
        // separator, it would find 3 fields instead of 4.
        if (r.ClaimedId.empty() || r.RealId.empty() || r.SampleName.empty()) {
            if (error)
                *error = "score record " + std::to_string(k + 1) + " has an empty " +
                         (r.ClaimedId.empty() ? "claimed id" : r.RealId.empty() ? "real id" : "sample name") +
                         ": its line would lack a field";
            return false;
        }
        out += EncodeScoreName(r.ClaimedId);
        out += ' ';
        out += EncodeScoreName(r.RealId);
        out += ' ';
        out += EncodeScoreName(r.SampleName);
        out += ' ';
        out += ScoreText(r.Score);
        out += '\n';
    }
    *text = std::move(out);
    return true;
}

bool WriteScoreFile(const std::string& path, const ScoreRecords& records, std::string* error) {
    std::string text;
    std::string why;
    // The formatting error goes into a local string first so that the path can be put in front of
    // it.
    if (!ScoreFileText(records, &text, &why)) {
        if (error) *error = "cannot write \"" + path + "\": " + why;
        return false;
    }
    return WriteTextFileAtomically(path, text, error);
}

bool ReadScoreFile(const std::string& path, ScoreRecords* records, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = "cannot read \"" + path + "\": " + why;
        return false;
    };
    // Only a regular file is read: a FIFO or a device could block or never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) return fail("it is not a regular file");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return fail(std::strerror(errno));

    ScoreRecords read;
    std::string line;
    long long lineNumber = 0;
    bool tooLong = false;
    auto finishLine = [&]() -> std::string {
        ++lineNumber;
        // Checked before parsing because the line held here is cut off and could still look like a
        // valid record.
        if (tooLong) return "longer than " + std::to_string(MaxScoreLineBytes) + " bytes";
        // Accepts files with CR LF line ends; without this the CR would stay attached to the score
        // and make it unreadable.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines give no record and no error, but they have been counted, so reported line
        // numbers match the file.
        if (line.find_first_not_of(" \t") == std::string::npos) return "";
        ScoreRecord r;
        const std::string why = ParseLine(line, &r);
        if (why.empty()) read.push_back(std::move(r));
        return why;
    };
    // An int, not a char, so that the byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::getc(file.get())) != EOF) {
        if (c != '\n') {
            // Bytes past the limit are dropped, not stored, which bounds the memory a file without
            // line ends can take. The flag makes the line fail once its end is reached.
            if (line.size() < MaxScoreLineBytes) line += static_cast<char>(c);
            else tooLong = true;
            continue;
        }
        const std::string why = finishLine();
        if (!why.empty()) return fail("line " + std::to_string(lineNumber) + ": " + why);
        line.clear();
        tooLong = false;
    }
    // getc returns EOF for a read error too, so this must be ruled out before the remaining bytes
    // are taken as the last line.
    if (std::ferror(file.get())) return fail(std::strerror(errno));
    // Handles a last line without a line end. After a final newline both conditions are false, so
    // no extra line is counted.
    if (!line.empty() || tooLong) {
        const std::string why = finishLine();
        if (!why.empty()) return fail("line " + std::to_string(lineNumber) + ": " + why);
    }
    *records = std::move(read);
    return true;
}
