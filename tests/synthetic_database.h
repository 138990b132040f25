#pragma once
// The small synthetic face database the tests of whole runs (command line, workbench) work on.

#include <gtest/gtest.h>

#include <string>

#include "facedb/synthetic_faces.h"
#include "test_support.h"

// persons x images synthetic faces written to dir/db; returns the database's path.
inline std::string SyntheticDatabaseIn(const std::filesystem::path& dir, int persons = 4, int images = 4) {
    SynthOptions options;
    options.Persons = persons;
    options.Images = images;
    const std::string path = (dir / "db").string();
    std::string error;
    EXPECT_TRUE(WriteSyntheticDatabase(path, options, &error)) << error;
    return path;
}
inline std::string SyntheticDatabase(const zarvik_test::TempDir& dir, int persons = 4, int images = 4) {
    return SyntheticDatabaseIn(dir.Path(), persons, images);
}
