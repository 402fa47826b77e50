#include "console/available_memory.h"
#include "console/decimal_digit.h"
#include "console/posix/memory_files.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Paths and lines are short; one longer than this is skipped, as if the
// file said nothing.
constexpr std::size_t pathCapacity = 512;

constexpr std::uint64_t noLimit = ~std::uint64_t{0};

struct Path {
    char text[pathCapacity];
    std::size_t length = 0;
    bool fits = true;
};

void append(Path& path, const char* piece, std::size_t size) {
    if (!path.fits || size >= pathCapacity - path.length) {
        path.fits = false;
        return;
    }
    std::memcpy(path.text + path.length, piece, size);
    path.length += size;
    path.text[path.length] = '\0';
}

void append(Path& path, const char* piece) { append(path, piece, std::strlen(piece)); }

Path join(const char* root, const char* where, std::size_t whereLength, const char* name) {
    Path path;
    path.text[0] = '\0';
    append(path, root);
    append(path, where, whereLength);
    append(path, name);
    return path;
}

Path join(const char* root, const char* name) { return join(root, "", 0, name); }

// Hands every whole line of the file, without its line feed, to onLine;
// false when the file cannot be read.
template <typename OnLine>
bool forEachLine(const Path& path, OnLine onLine) {
    if (!path.fits) return false;
    const int fd = open(path.text, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[pathCapacity];
    std::size_t length = 0;
    bool cut = false;
    bool readable = true;
    char piece[512];
    for (;;) {
        const ssize_t got = read(fd, piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) readable = false;
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (piece[i] == '\n') {
                if (!cut) onLine(line, length);
                length = 0;
                cut = false;
            } else if (length < sizeof line) {
                line[length++] = piece[i];
            } else {
                cut = true;
            }
        }
    }
    if (length > 0 && !cut) onLine(line, length);
    close(fd);
    return readable;
}

// The decimal number at the start of text after any blanks; false when
// there is none or it does not fit in 64 bits.
bool leadingNumber(const char* text, std::size_t length, std::uint64_t& value) {
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == length || !isDigit(text[i])) return false;
    value = 0;
    for (; i < length && isDigit(text[i]); ++i) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        if (value > (noLimit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// The number after "key" (followed by a blank or a colon) on a line of the
// file: meminfo's "MemAvailable:  123 kB", memory.stat's "inactive_file 456".
bool keyedValue(const Path& path, const char* key, std::uint64_t& value) {
    const std::size_t keyLength = std::strlen(key);
    bool found = false;
    forEachLine(path, [&](const char* line, std::size_t length) {
        if (found || length <= keyLength || std::memcmp(line, key, keyLength) != 0) return;
        const char after = line[keyLength];
        if (after != ' ' && after != '\t' && after != ':') return;
        const std::size_t skip = keyLength + (after == ':' ? 1 : 0);
        found = leadingNumber(line + skip, length - skip, value);
    });
    return found;
}

// The number a one-value file holds; "max" (version 2's word for no limit)
// gives noLimit.
bool singleValue(const Path& path, std::uint64_t& value) {
    bool found = false;
    bool first = true;
    forEachLine(path, [&](const char* line, std::size_t length) {
        if (!first) return;
        first = false;
        if (length == 3 && std::memcmp(line, "max", 3) == 0) {
            value = noLimit;
            found = true;
        } else {
            found = leadingNumber(line, length, value);
        }
    });
    return found;
}

bool memAvailable(const char* root, std::uint64_t& bytes) {
    std::uint64_t kibibytes = 0;
    if (!keyedValue(join(root, "/proc/meminfo"), "MemAvailable", kibibytes)) return false;
    if (kibibytes > noLimit / 1024) return false;
    bytes = kibibytes * 1024;
    return true;
}

// The files of one version of the memory controller.
struct Controller {
    const char* limit;
    const char* usage;
    const char* cacheKeys[2];  // file cache the kernel drops before it runs out, in memory.stat
};

constexpr Controller version2{"/memory.max", "/memory.current", {"inactive_file", "inactive_file"}};
constexpr Controller version1{"/memory.limit_in_bytes", "/memory.usage_in_bytes", {"total_inactive_file", "inactive_file"}};

// What the control group at directory (mount + group) still allows; false
// when it sets no limit or its files cannot be read.
bool roomInGroup(const char* mount, const char* group, std::size_t groupLength, const Controller& files,
                 std::uint64_t& room) {
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
    if (!singleValue(join(mount, group, groupLength, files.limit), limit) || limit == noLimit) return false;
    if (!singleValue(join(mount, group, groupLength, files.usage), usage)) return false;
    std::uint64_t cache = 0;
    const Path stat = join(mount, group, groupLength, "/memory.stat");
    if (!keyedValue(stat, files.cacheKeys[0], cache) && !keyedValue(stat, files.cacheKeys[1], cache)) cache = 0;
    const std::uint64_t used = usage - (cache < usage ? cache : usage);
    room = limit > used ? limit - used : 0;
    return true;
}

// The least room in the group and every group above it. The group's own
// path may not exist under the mount (a container that sees its own group
// as the root), so every level up to the root is tried.
bool roomInGroups(const char* mount, const char* group, std::size_t length, const Controller& files,
                  std::uint64_t& room) {
    bool limited = false;
    for (;;) {
        while (length > 0 && group[length - 1] == '/') --length;  // the root is ""
        std::uint64_t levelRoom = 0;
        if (roomInGroup(mount, group, length, files, levelRoom) && (!limited || levelRoom < room)) {
            room = levelRoom;
            limited = true;
        }
        if (length == 0) return limited;
        while (length > 0 && group[length - 1] != '/') --length;
    }
}

bool exists(const Path& path) { return path.fits && access(path.text, F_OK) == 0; }

bool cgroupRoom(const char* root, std::uint64_t& bytes) {
    // Lines of /proc/self/cgroup: "0::/path" for version 2, and for version
    // 1 "id:controllers:/path" with memory among the controllers.
    Path version2Group;
    Path version1Group;
    bool haveVersion2 = false;
    bool haveVersion1 = false;
    forEachLine(join(root, "/proc/self/cgroup"), [&](const char* line, std::size_t length) {
        const char* first = static_cast<const char*>(std::memchr(line, ':', length));
        if (first == nullptr) return;
        const char* controllers = first + 1;
        const auto rest = length - static_cast<std::size_t>(controllers - line);
        const char* second = static_cast<const char*>(std::memchr(controllers, ':', rest));
        if (second == nullptr) return;
        const char* group = second + 1;
        const std::size_t groupLength = length - static_cast<std::size_t>(group - line);
        Path* into = nullptr;
        if (first - line == 1 && line[0] == '0' && second == controllers) {
            into = &version2Group;
            haveVersion2 = true;
        } else {
            for (const char* name = controllers; name < second;) {
                const char* end = static_cast<const char*>(std::memchr(name, ',', static_cast<std::size_t>(second - name)));
                if (end == nullptr) end = second;
                if (end - name == 6 && std::memcmp(name, "memory", 6) == 0) {
                    into = &version1Group;
                    haveVersion1 = true;
                }
                name = end + 1;
            }
        }
        if (into == nullptr) return;
        *into = join("", group, groupLength, "");
    });

    bool limited = false;
    const auto take = [&](const Path& mount, const Path& group, const Controller& files) {
        std::uint64_t room = 0;
        if (!mount.fits || !group.fits || !roomInGroups(mount.text, group.text, group.length, files, room)) return;
        if (!limited || room < bytes) bytes = room;
        limited = true;
    };
    if (haveVersion2) {
        // Mounted at /sys/fs/cgroup, or beside the version 1 controllers.
        static const char* const mounts[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
        for (const char* where : mounts) {
            const Path mount = join(root, where);
            if (exists(join(mount.text, "/cgroup.controllers"))) {
                take(mount, version2Group, version2);
                break;
            }
        }
    }
    if (haveVersion1) take(join(root, "/sys/fs/cgroup/memory"), version1Group, version1);
    return limited;
}

}  // namespace

bool availableMemoryUnder(const char* root, std::uint64_t& bytes) {
    std::uint64_t machine = 0;
    std::uint64_t group = 0;
    const bool machineKnown = memAvailable(root, machine);
    const bool groupKnown = cgroupRoom(root, group);
    if (!machineKnown && !groupKnown) return false;
    bytes = !groupKnown || (machineKnown && machine < group) ? machine : group;
    return true;
}

bool availableMemory(std::uint64_t& bytes) { return availableMemoryUnder("", bytes); }
