// A small file read whole, bounded in size and in time: a file system that does not answer is
// given up on after the wait, and a FIFO or a device is refused before any read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "facedb/small_file.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

TEST(SmallFile, ReadsARegularFileUpToItsLimit) {
    TempDir dir("zarvik-small");
    WriteText(dir / "ten", "0123456789");
    const SmallFile whole = ReadSmallFileWithin((dir / "ten").string(), 10, std::chrono::seconds(10));
    EXPECT_EQ(whole.Error, "");
    EXPECT_EQ(std::string(whole.Bytes.begin(), whole.Bytes.end()), "0123456789");
    const SmallFile over = ReadSmallFile((dir / "ten").string(), 9);
    EXPECT_EQ(over.Error, "it is larger than 9 bytes");
    EXPECT_TRUE(over.TooLarge);
    EXPECT_TRUE(over.Bytes.empty());
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadSmallFile((dir / "fifo").string(), 10).Error, "it is not a regular file");
    EXPECT_EQ(ReadSmallFile("/dev/zero", 10).Error, "it is not a regular file");
}

// A read that hangs (a stale mount) is given up after the wait; its late answer is dropped
// and the reading thread ends on its own once the file system answers.
TEST(SmallFile, AFileSystemThatDoesNotAnswerIsGivenUp) {
    struct Gate {
        std::mutex Lock;
        std::condition_variable Changed;
        bool Open = false, Done = false;
    };
    auto gate = std::make_shared<Gate>();
    const SmallFileReader hanging = [gate](const std::string&, std::size_t) {
        std::unique_lock<std::mutex> lock(gate->Lock);
        // Bounded, so that a caller that waits for it fails instead of hanging.
        gate->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->Open; });
        gate->Done = true;
        gate->Changed.notify_all();
        SmallFile late;
        late.Bytes = {1, 2, 3};
        return late;
    };
    const SmallFile file = ReadSmallFileWithin("/stale/mount/face.pgm", 100, std::chrono::milliseconds(20), hanging);
    EXPECT_EQ(file.Error, "it did not answer within 1 s");
    EXPECT_TRUE(file.Bytes.empty());
    std::unique_lock<std::mutex> lock(gate->Lock);
    EXPECT_FALSE(gate->Done);
    gate->Open = true;
    gate->Changed.notify_all();
    EXPECT_TRUE(gate->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return gate->Done; }));
}

}  // namespace
