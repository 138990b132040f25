#pragma once
// An import: every picture of a tree (or a list) read, decoded to grey, aligned by the
// normalization library or only resized, and written as a binary PGM of one size into the
// destination's tree of one folder per person, which the workbench loads as a database
// (92 x 112 as "orl_faces").
//
// Pictures are taken by several threads at once; each picture's output depends on it and the
// settings alone, so the outputs and the report are the same for any number of threads. Each
// output goes through a temporary file and a rename (facedb/output_file.h). Its header carries
// the settings as a comment ("# zarvik import align=box ..."): an output that is not older
// than its source and was made with the same settings is kept, so a second run reads nothing,
// and a change of settings makes every output again. A picture that is now skipped or refused
// loses the output an earlier import made of it, so that the destination holds what the
// report counts.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pictures/face_aligner.h"
#include "pictures/import_sources.h"

struct ImportRequest {
    std::string Source;          // a tree of one folder per person; "" with List
    std::string List;            // a CSV of path,person; "" for a tree
    std::string Destination;
    AlignMode Align = AlignMode::Box;
    bool SkipWithoutFace = false;   // a picture without a face is skipped (else centre-cropped)
    Framing Frame;               // the output's size, and where the eyes go
    int Jobs = 0;                // threads; 0: the CPUs this process may use
    std::string Library;         // the normalization library; "": NormLibraryPath()
};

struct ImportPlan {
    ImportRequest Request;
    ImportSources Sources;
};


// The request checked and its pictures listed. Throws OptionError (nothing was done) for a
// source that cannot be read, a destination among the sources (ImportSources' checks), or a
// tree or list without a single candidate.
ImportPlan PlanImport(const ImportRequest& request);

// The library for a request that aligns (null for AlignMode::None). Throws OptionError naming
// the library and why it does not load, and that --align none works without it.
std::unique_ptr<FaceAligner> LoadAligner(const ImportRequest& request);

// The header comment of every output of these settings: the settings the outputs depend on.
std::string ImportSettingsText(const ImportRequest& request);

struct ImportReport {
    int Pictures = 0;   // candidates that are pictures (by name or signature)
    int Persons = 0;    // persons with at least one output in the destination after the run
    int Read = 0;       // pictures decoded in this run
    int Kept = 0;       // outputs of an earlier run kept (up to date)
    int Eyes = 0;       // aligned on both eyes found
    int FaceBox = 0;    // aligned on the face box only (no eyes found)
    int Cropped = 0;    // no face found: centre-cropped
    int Skipped = 0;    // no face found: skipped (no output)
    int Resized = 0;    // AlignMode::None: resized only
    int Written = 0;    // outputs written in this run
    int Ignored = 0;    // entries of person folders that are not pictures
    int NotDone = 0;    // left when the run was stopped
    bool Stopped = false;
    std::vector<ImportRefusal> Refused;         // pictures not imported, and why
    std::vector<ImportRefusal> WriteFailures;   // outputs that could not be written, and why
};

// What a run tells its caller and asks it; members may be empty. Both are called from the
// working threads, one call at a time.
struct ImportHooks {
    std::function<void(int done, int total)> Progress;   // after each candidate
    std::function<bool()> StopRequested;                // before each candidate
};

// Imports the plan's pictures. Requires: an aligner unless the request's Align is None.
// Ensures: nothing is written outside the destination; every candidate is counted once (Kept,
// Read, Refused, Ignored or NotDone); the destination's folder is made when it is missing.
ImportReport RunImport(const ImportPlan& plan, const FaceAligner* aligner, const ImportHooks& hooks = {});
