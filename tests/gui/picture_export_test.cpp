// Saving a face view's picture to a file: what stands at the chosen name decides whether the
// bitmap is written (a new name, a file, a link followed) or refused with the reason and left
// as it was (a FIFO, a directory). Read back by its pixels.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <filesystem>
#include <string>

#include "test_support.h"
#include "view/picture_export.h"

namespace {

namespace fs = std::filesystem;

struct SaveTarget {
    const char* Name;
    void (*Make)(const fs::path& target, const fs::path& dir);   // what stands at the name before
    bool Saved;
    bool Link;          // the name is a symbolic link, and stays one
    const char* Says;   // the refusal's reason ("" when saved)
};

void PrintTo(const SaveTarget& c, std::ostream* os) { *os << c.Name; }

class PictureExportTarget : public ::testing::TestWithParam<SaveTarget> {};

TEST_P(PictureExportTarget, WritesThroughLinksAndRefusesWhatIsNoFile) {
    zarvik_test::TempDir dir("zarvik-picture-export");
    const fs::path target = dir / "face.bmp";
    GetParam().Make(target, dir.Path());
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(2, 1, qRgb(200, 100, 50));
    // A reader holds a FIFO open, so that a writer that opens it does not block and the test
    // fails instead of hanging.
    const int reader = fs::is_fifo(target) ? ::open(target.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const QString why = SavePictureFile(picture, 0, 0, true, QString::fromStdString(target.string()));
    if (reader >= 0) ::close(reader);
    const fs::file_status after = fs::symlink_status(target);

    if (!GetParam().Saved) {
        EXPECT_TRUE(why.contains(GetParam().Says)) << why.toStdString();
        EXPECT_NE(after.type(), fs::file_type::regular) << "what stood there is kept";
        return;
    }
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QImage saved(QString::fromStdString(fs::canonical(target).string()), "BMP");
    ASSERT_EQ(saved.size(), QSize(3, 2));
    EXPECT_EQ(saved.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(saved.pixel(2, 1), qRgb(200, 100, 50));
    // A link stays a link; nothing else is left beside the picture (no temporary survives).
    EXPECT_EQ(after.type(), GetParam().Link ? fs::file_type::symlink : fs::file_type::regular);
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

const SaveTarget SaveTargets[] = {
    {"NewName", [](const fs::path&, const fs::path&) {}, true, false, ""},
    {"ExistingFile", [](const fs::path& target, const fs::path&) { zarvik_test::WriteText(target, "old"); }, true, false,
     ""},
    {"LinkToAFile",
     [](const fs::path& target, const fs::path& dir) {
         zarvik_test::WriteText(dir / "elsewhere.bmp", "old");
         fs::create_symlink(dir / "elsewhere.bmp", target);
     },
     true, true, ""},
    {"DanglingLink",
     [](const fs::path& target, const fs::path& dir) { fs::create_symlink(dir / "elsewhere.bmp", target); }, true,
     true, ""},
    {"Fifo", [](const fs::path& target, const fs::path&) { ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0); }, false,
     false, "it is a FIFO"},
    {"Directory", [](const fs::path& target, const fs::path&) { fs::create_directory(target); }, false,
     false, "it is a directory"},
};

INSTANTIATE_TEST_SUITE_P(Targets, PictureExportTarget, ::testing::ValuesIn(SaveTargets),
                         [](const ::testing::TestParamInfo<SaveTarget>& info) { return std::string(info.param.Name); });

}  // namespace
