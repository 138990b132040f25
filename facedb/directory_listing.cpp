#include "facedb/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

DirectoryListing ListDirectoryNames(const std::string& path) {
    DirectoryListing listing;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        listing.Error = std::strerror(errno);
        return listing;
    }
    const int dirFd = ::dirfd(dir);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) listing.Error = std::strerror(errno);
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        DirectoryEntry item;
        item.Name = name;
        item.IsDirectory = entry->d_type == DT_DIR;
        item.IsRegularFile = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // A stat, not an open: it follows the link and reads no content.
            struct stat st;
            const bool known = ::fstatat(dirFd, name, &st, 0) == 0;
            item.IsDirectory = known && S_ISDIR(st.st_mode);
            item.IsRegularFile = known && S_ISREG(st.st_mode);
        }
        listing.Entries.push_back(std::move(item));
    }
    ::closedir(dir);
    std::sort(listing.Entries.begin(), listing.Entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.Name < b.Name; });
    return listing;
}

namespace {

// A mount table field with its octal escapes (\040 for a blank, \011, \012, \134) decoded.
std::string Unescaped(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

bool Within(const std::string& path, const char* root) {
    const std::size_t n = std::strlen(root);
    return path.compare(0, n, root) == 0 && (path.size() == n || path[n] == '/');
}

// File systems the kernel keeps for itself: nothing a user keeps pictures on.
bool KernelFileSystem(const std::string& type, const std::string& mountPoint) {
    static const char* const kernelTypes[] = {
        "autofs", "binfmt_misc", "bpf",   "cgroup", "cgroup2",  "configfs", "debugfs", "devpts",     "devtmpfs",
        "efivarfs", "fusectl", "hugetlbfs", "mqueue", "nsfs", "proc", "pstore", "rootfs", "rpc_pipefs",
        "securityfs", "selinuxfs", "sysfs", "tracefs"};
    for (const char* kernelType : kernelTypes)
        if (type == kernelType) return true;
    for (const char* root : {"/dev", "/proc", "/sys", "/run", "/var/run", "/var/lock"})
        if (Within(mountPoint, root)) return true;
    return false;
}

}  // namespace

std::vector<std::string> MountPointsOf(const std::string& table) {
    std::vector<std::string> points;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type)) continue;
        mountPoint = Unescaped(mountPoint);
        if (mountPoint.empty() || mountPoint[0] != '/' || KernelFileSystem(type, mountPoint)) continue;
        points.push_back(mountPoint);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

std::vector<std::string> MountPoints() {
    // The kernel's own table always answers: it is made on reading, from memory.
    std::ifstream file("/proc/self/mounts");
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return MountPointsOf(text.str());
}
