/*
 * Builds the list of candidates for an import, from a tree of person folders or from a CSV list,
 * and tests whether paths lie among the folders read from. Both readers fill the same items and
 * finish by settling which item owns each output name. They also record the source folders, which
 * CheckDestination and AmongSources later compare with resolved paths. Input that cannot be used
 * is thrown as an OptionError with the path or row in its text.
 */
#include "pictures/import_sources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "pictures/picture_file.h"
#include "workbench/option_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MaxListBytes = std::size_t{64} << 20;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "a.b.jpg" becomes "a.b.pgm", while a name without a picture extension keeps all of itself:
// "x.txt" becomes "x.txt.pgm". With pictureName true the name must hold a dot.
std::string OutputName(const std::string& name, bool pictureName) {
    if (!pictureName) return name + ".pgm";
    return name.substr(0, name.find_last_of('.')) + ".pgm";
}

// Outputs of one person: a picture's name claims its output first, so that "x" (a text file,
// say) never takes "x.pgm" from the picture "x.pgm"; among equals the first in order wins.
void ClaimOutputs(std::vector<ImportItem>& items) {
    // With "a.jpg" and "a.png" of one person, both want "a.pgm": the first claims it, and the
    // second gets the first's shown name in TakenBy. Outputs of different persons never clash, as
    // the person is part of the key.
    std::map<std::pair<std::string, std::string>, std::string> owner;   // (person, output) -> shown
    for (const bool pictureNames : {true, false})
        for (ImportItem& item : items) {
            if (item.PictureName != pictureNames) continue;
            // emplace leaves an existing entry as it is and returns it, so at->second names the
            // first claimant.
            const auto [at, fresh] = owner.emplace(std::make_pair(item.Person, item.Output), item.Shown);
            if (!fresh) item.TakenBy = at->second;
        }
}

std::string JoinPath(const std::string& dir, const std::string& name) {
    // A root such as "db/" gets no second slash.
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Why a person's text cannot name a folder of the destination, or "".
std::string PersonProblem(const std::string& person) {
    if (person.empty()) return "the person is empty";
    if (person == "." || person == "..") return "the person " + Quoted(person) + " names no folder of its own";
    if (person.find('/') != std::string::npos) return "the person " + Quoted(person) + " holds a \"/\"";
    // The text is left out of this message because it holds the zero byte.
    if (person.find('\0') != std::string::npos) return "the person holds a zero byte";
    if (person[0] == '.') return "the person " + Quoted(person) + " begins with \".\" (its folder would be passed over)";
    if (person.size() > 255) return "the person is longer than 255 bytes";
    return "";
}

// The fields of one CSV row; false for an unbalanced quote.
bool CsvFields(const std::string& row, std::vector<std::string>& fields) {
    // There is one field from the start and each comma outside quotes adds another, so "a," gives
    // two fields, the second empty.
    fields.assign(1, "");
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const char c = row[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one, and a comma is plain text: the row
            // "a,b",ann gives the fields a,b and ann.
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return !quoted;
}

// Whether inner is outer or lies inside it (both absolute and normal).
bool Within(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components, not characters, so "/a/b/c" lies in "/a/b" but "/a/bc" does
    // not.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;   // a trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

fs::path Resolved(const std::string& path) {
    std::error_code ec;
    // weakly_canonical follows the links of the part that exists and accepts a rest that does not,
    // as for a destination still to be made. If it fails, the path is only normalized as text.
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) p = fs::absolute(path, ec).lexically_normal();
    return p;
}

}  // namespace

bool HasPictureExtension(const std::string& name) {
    static const std::set<std::string> extensions = {".pgm", ".ppm",  ".pbm", ".pnm",  ".bmp", ".dib",  ".png", ".jpg",
                                                     ".jpeg", ".jpe", ".jfif", ".gif", ".tif", ".tiff", ".webp"};
    const std::size_t dot = name.find_last_of('.');
    // A name whose only dot is its first character, such as ".png", has no extension here.
    if (dot == std::string::npos || dot == 0) return false;
    return extensions.count(Lower(name.substr(dot))) > 0;
}

ImportSources ListPictureTree(const std::string& root) {
    std::error_code statusError;
    const fs::file_status status = fs::status(root, statusError);
    if (!fs::exists(status)) throw OptionError{"cannot read the pictures " + Quoted(root) + ": no such folder"};
    if (!fs::is_directory(status)) throw OptionError{"cannot read the pictures " + Quoted(root) + ": not a folder"};
    ImportSources sources;
    // For a tree the root alone is recorded for the destination checks, not each person's folder.
    sources.Folders.push_back(root);
    std::vector<std::string> persons;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.empty() || name[0] == '.' || !it->is_directory(typeError)) continue;
        persons.push_back(name);
    }
    // An error during the listing ends the loop above, so it is tested here; a half-read root is
    // not taken for a whole one.
    if (ec) throw OptionError{"cannot read the pictures " + Quoted(root) + ": " + ec.message()};
    // Directory order is unspecified. Sorting the persons here and the names below makes the item
    // order, and with it the choice of who owns an output, the same in every run.
    std::sort(persons.begin(), persons.end());
    for (const std::string& person : persons) {
        const std::string folder = JoinPath(root, person);
        std::vector<std::string> names;
        std::error_code listError;
        for (fs::directory_iterator it(folder, listError), end; !listError && it != end; it.increment(listError)) {
            const std::string name = it->path().filename().string();
            std::error_code typeError;
            // A link loop or a dangling link is no folder: it stays a candidate and is refused
            // with the reason when it is read.
            if (name.empty() || name[0] == '.' || it->is_directory(typeError)) continue;
            names.push_back(name);
        }
        // A person folder that cannot be listed gives no pictures (as the loaders see it).
        if (listError) continue;
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            ImportItem item;
            item.Source = JoinPath(folder, name);
            item.Shown = person + "/" + name;
            item.Person = person;
            item.PictureName = HasPictureExtension(name);
            item.Output = OutputName(name, item.PictureName);
            sources.Items.push_back(std::move(item));
        }
    }
    // Must wait until all items are listed, since a later picture name can take precedence over an
    // earlier item without one.
    ClaimOutputs(sources.Items);
    return sources;
}

ImportSources ReadPictureList(const std::string& listFile) {
    std::vector<unsigned char> bytes;
    const std::string problem = ReadPictureFile(listFile, bytes, MaxListBytes);
    if (!problem.empty()) throw OptionError{"option --list: cannot read " + Quoted(listFile) + ": " + problem};
    const std::string text(bytes.begin(), bytes.end());
    // Relative paths count from the list's own folder, not from the working directory: the row
    // "a/1.png,ann" in "sets/l.csv" reads "sets/a/1.png".
    const fs::path base = fs::path(listFile).parent_path();
    ImportSources sources;
    std::set<std::string> folders;
    std::size_t start = 0;
    // The number counts every line, blank ones and the heading included, so that messages match
    // what an editor shows. Rows are split before quotes are read, so a quoted field cannot run
    // over a line end.
    for (int row = 1; start < text.size(); ++row) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Without a final newline this goes past the end of the text, which ends the loop.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        const std::string where = Quoted(listFile) + " row " + std::to_string(row) + ": ";
        std::vector<std::string> fields;
        if (!CsvFields(line, fields)) throw OptionError{"option --list: " + where + "a quote is not closed"};
        if (fields.size() != 2) throw OptionError{"option --list: " + where + "expected path,person"};
        // The heading is optional, in any letter case, and recognized only before the first item;
        // a later "path,person" row is an ordinary entry.
        if (sources.Items.empty() && Lower(fields[0]) == "path" && Lower(fields[1]) == "person") continue;
        if (fields[0].empty()) throw OptionError{"option --list: " + where + "the path is empty"};
        if (const std::string why = PersonProblem(fields[1]); !why.empty())
            throw OptionError{"option --list: " + where + why};
        const fs::path path = fs::path(fields[0]).is_absolute() ? fs::path(fields[0]) : base / fields[0];
        ImportItem item;
        item.Source = path.string();
        item.Shown = fields[0];
        item.Person = fields[1];
        const std::string name = path.filename().string();
        item.PictureName = HasPictureExtension(name);
        // A path ending in "/" has no file name; it still gets an output name and stays in the
        // list as a candidate.
        item.Output = OutputName(name.empty() ? "picture" : name, item.PictureName);
        // A bare file name has an empty parent, which stands for the current folder; "." gives the
        // destination checks a path they can resolve.
        const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        folders.insert(folder.string());
        sources.Items.push_back(std::move(item));
    }
    // The set has dropped repeated folders, so each is checked once however many pictures it
    // holds.
    sources.Folders.assign(folders.begin(), folders.end());
    ClaimOutputs(sources.Items);
    return sources;
}

bool AmongSources(const std::string& path, const ImportSources& sources) {
    // Resolved anew at each call, so links that appeared in the destination since the plan was
    // made are followed too.
    const fs::path target = Resolved(path);
    for (const std::string& folder : sources.Folders)
        if (Within(target, Resolved(folder))) return true;
    return false;
}

void CheckDestination(const std::string& destination, const ImportSources& sources) {
    std::error_code ec;
    const fs::file_status status = fs::status(destination, ec);
    // A destination that does not exist yet passes; it is made when the import runs.
    if (fs::exists(status) && !fs::is_directory(status))
        throw OptionError{"the destination " + Quoted(destination) + " is not a folder"};
    const fs::path dst = Resolved(destination);
    for (const std::string& folder : sources.Folders) {
        const fs::path src = Resolved(folder);
        // Both directions are refused. With pictures in "/p", the destinations "/p" and "/p/out"
        // stop here; with pictures in "/p/ann", the destination "/p" stops at the second test.
        if (Within(dst, src))
            throw OptionError{"the destination " + Quoted(destination) + " lies in " + Quoted(folder) +
                              ", where pictures are read from: choose a folder outside it"};
        if (Within(src, dst))
            throw OptionError{"the pictures of " + Quoted(folder) + " lie in the destination " + Quoted(destination) +
                              ": choose a folder outside it"};
    }
}
