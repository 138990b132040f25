#pragma once
// Which pictures an import reads and where each one goes: a tree of one folder per person, or
// a list of path,person rows; and the check that the destination can never be a place the
// pictures are read from.
//
// Every entry of a person folder whose name does not begin with "." and that is not a folder
// is a candidate. Its output is the name with a picture's extension (.pgm, .ppm, .pbm, .pnm,
// .bmp, .dib, .png, .jpg, .jpeg, .jpe, .jfif, .gif, .tif, .tiff, .webp, any case) replaced by
// ".pgm", or any other name with ".pgm" appended: the Yale faces' GIF photographs are named
// "subject01.happy" and come out as "subject01.happy.pgm". A file without a picture's name is
// imported when its first bytes are a picture's signature and is otherwise passed over.

#include <string>
#include <vector>

struct ImportItem {
    std::string Source;        // the path read
    std::string Shown;         // how reports name it: "person/file" of a tree, the list's own text
    std::string Person;        // the folder of the output under the destination
    std::string Output;        // the output's file name
    bool PictureName = false;  // the name ends in a picture's extension
    std::string TakenBy;       // "" or the Shown name of an earlier picture with the same output
};

struct ImportRefusal {
    std::string Picture;   // as ImportItem::Shown
    std::string Reason;
};

struct ImportSources {
    std::vector<ImportItem> Items;     // by person, then by name (byte order); a list's in its order
    std::vector<std::string> Folders;  // the folders the pictures are read from
};

// Whether the name ends in a picture's extension (above).
bool HasPictureExtension(const std::string& name);

// The candidates of every person folder of root (folders whose name does not begin with ".";
// a link to a folder is followed). Throws OptionError when root is not a folder that can be
// listed. Files directly in root belong to no person and are not listed.
ImportSources ListPictureTree(const std::string& root);

// The rows of a CSV file of "path,person" (a first row "path,person" is a header; blank rows
// are passed over; a field may be double-quoted, with "" for a quote inside). A relative path
// is taken from the list file's folder. Throws OptionError, naming the file and the row, for a
// list that cannot be read, a row without exactly two fields, or a person that cannot name a
// folder (empty, ".", "..", holding "/", or beginning with ".", which loaders pass over).
ImportSources ReadPictureList(const std::string& listFile);

// Whether writing path (its links followed, as the writer follows them) would write into a
// folder the pictures are read from: a link inside the destination may lead there.
bool AmongSources(const std::string& path, const ImportSources& sources);

// Throws OptionError when destination exists and is not a folder, lies in (or is) a folder the
// pictures are read from, or holds one of them: an import never writes among its sources.
void CheckDestination(const std::string& destination, const ImportSources& sources);
