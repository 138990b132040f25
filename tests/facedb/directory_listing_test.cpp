// What the window's lists show of a directory, named without opening any entry, and the
// mount points its drive lists offer, taken from the mount table without a stat.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "facedb/directory_listing.h"
#include "test_support.h"

using namespace zarvik_test;

namespace {

// "name/" for a directory, "name" for a regular file, "name?" for anything else.
std::string Kinds(const DirectoryListing& listing) {
    std::string text;
    for (const DirectoryEntry& e : listing.Entries) text += e.Name + (e.IsDirectory ? "/" : e.IsRegularFile ? "" : "?") + " ";
    return text;
}

// Every kind of entry, by what the directory says it is (a link by what it leads to); a FIFO,
// a socket and a link to nowhere are neither directories nor files. The FIFO has no writer:
// opening it for reading would wait for ever.
TEST(DirectoryListing, NamesEveryEntryByItsKindWithoutOpeningIt) {
    TempDir dir("zarvik-listing");
    WriteText(dir / "b.pgm", "x");
    WriteText(dir / ".hidden", "x");
    dir.MakeDir("a");
    dir.MakeDir("B");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory_symlink(dir / "a", dir / "link-dir");
    fs::create_symlink(dir / "b.pgm", dir / "link-file");
    fs::create_symlink(dir / "gone", dir / "link-nowhere");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const DirectoryListing listing = ListDirectoryNames(dir.Str());
    ::close(sock);
    EXPECT_EQ(listing.Error, "");
    // Byte order: capitals before small letters, "." first.
    EXPECT_EQ(Kinds(listing), ".hidden B/ a/ b.pgm fifo? link-dir/ link-file link-nowhere? socket? ");
}

TEST(DirectoryListing, SaysWhyWhenThereIsNothingToList) {
    TempDir dir("zarvik-listing-none");
    WriteText(dir / "plain", "x");
    EXPECT_EQ(ListDirectoryNames((dir / "missing").string()).Error, "No such file or directory");
    EXPECT_EQ(ListDirectoryNames((dir / "plain").string()).Error, "Not a directory");
    EXPECT_TRUE(ListDirectoryNames((dir / "plain").string()).Entries.empty());
}

// The mount points a user keeps pictures on, from a table as /proc/self/mounts writes it:
// names with blanks escaped, the kernel's own file systems left out, each point once.
TEST(MountTable, OffersTheMountPointsAUserKeepsFilesOn) {
    const std::string table =
        "/dev/vda / ext4 rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "sysfs /sys sysfs rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "devtmpfs /dev devtmpfs rw 0 0\n"
        "tmpfs /dev/shm tmpfs rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "tmpfs /run/user/1000 tmpfs rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "server:/export /mnt/faces\\040of\\040ORL nfs4 rw 0 0\n"
        "/dev/sdb1 /media/usb vfat rw 0 0\n"
        "/dev/sdb1 /media/usb vfat rw 0 0\n"
        "systemd-1 /proc/sys/fs/binfmt_misc autofs rw 0 0\n"
        "binfmt_misc /srv/odd binfmt_misc rw 0 0\n"
        "broken line\n"
        "\n";
    EXPECT_EQ(MountPointsOf(table), (std::vector<std::string>{"/", "/media/usb", "/mnt/faces of ORL", "/tmp"}));
    EXPECT_TRUE(MountPointsOf("").empty());
}

}  // namespace
