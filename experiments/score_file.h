#pragma once
// Score files: the plain four-column text form that verification and identification tools
// read, one comparison per line:
//
//   claimed_id real_id sample_name score
//
// separated by single spaces, each line ending in "\n". The score is written as the shortest
// decimal text that reads back to the same float ("0.73412", "-1.5e-05"; "nan", "inf" and
// "-inf" for those values), independent of the locale.
//
// Names are written percent-encoded so that each stays one field: every byte below "!" (space,
// tab, line breaks, other control characters), the byte 0x7F and "%" itself become "%" and two
// upper-case hex digits ("s 1" -> "s%201", "50%" -> "50%25"); every other byte, UTF-8
// included, stays as it is. In Python:
//
//   from urllib.parse import unquote
//   fields = [line.split() for line in open(path) if line.strip()]
//   scores = [(unquote(c), unquote(r), unquote(s), float(v)) for c, r, s, v in fields]
//
// Reading splits a line at runs of spaces and tabs, takes a "\r" before the line end as part of
// it, skips blank lines and decodes the names.

#include <string>

#include "experiments/score_records.h"

// The name as it is written into a field, and back. DecodeScoreName is false for a "%" not
// followed by two hex digits.
std::string EncodeScoreName(const std::string& name);
bool DecodeScoreName(const std::string& field, std::string* name);

// The file's text. An empty name would leave a line short of a field: false, with error naming
// the record (1-based), and nothing else done.
bool ScoreFileText(const ScoreRecords& records, std::string* text, std::string* error);

// Writes the file through a unique temporary beside it and a rename (facedb/output_file.h).
// False, with error, when a name is empty or the file cannot be written; the target is then
// untouched.
bool WriteScoreFile(const std::string& path, const ScoreRecords& records, std::string* error);

// Reads a whole file. False, with error "cannot read \"path\": why" naming the line and what was
// expected and found, for a file that is not a regular file, a line without exactly four
// fields, a name with a bad escape, a score that is no number of float range, or a line longer
// than MaxScoreLineBytes; records is left as it was then.
constexpr std::size_t MaxScoreLineBytes = 65536;
bool ReadScoreFile(const std::string& path, ScoreRecords* records, std::string* error);
