// Reading Linux's control groups from their files: the process's groups for
// a controller, every group above each, and their one-value files.

#include "platform/posix/control_groups.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Adds a piece whole or not at all. One that does not fit clears fits, and every later append then
// does nothing, so a caller may chain appends and test fits once at the end. The >= keeps a byte
// for the terminator: with 10 bytes left, a piece of 9 goes in and one of 10 is refused.
void append(ControlPath& path, const char* piece, std::size_t size) {
    if (!path.fits || size >= controlPathCapacity - path.length) {
        path.fits = false;
        return;
    }
    std::memcpy(path.text + path.length, piece, size);
    path.length += size;
    path.text[path.length] = '\0';
}

void append(ControlPath& path, const char* piece) { append(path, piece, std::strlen(piece)); }

bool exists(const ControlPath& path) { return path.fits && access(path.text, F_OK) == 0; }

// The groups of one line of /proc/self/cgroup: "0::/path" for version 2,
// and for version 1 "id:controllers:/path".
struct ProcessGroups {
    ControlPath version2;
    ControlPath version1;
    // Set by the line that names the group, even when its path did not fit; walkUp then visits
    // nothing.
    bool haveVersion2 = false;
    bool haveVersion1 = false;
};

// Only the first two colons split the line, so a group path may itself hold colons. The line has
// no terminator, hence memchr with the length that is left.
void takeGroupLine(ProcessGroups& groups, const char* controller, const char* line, std::size_t length) {
    const char* first = static_cast<const char*>(std::memchr(line, ':', length));
    if (first == nullptr) return;
    const char* controllers = first + 1;
    const auto rest = length - static_cast<std::size_t>(controllers - line);
    const char* second = static_cast<const char*>(std::memchr(controllers, ':', rest));
    if (second == nullptr) return;
    const char* group = second + 1;
    const std::size_t groupLength = length - static_cast<std::size_t>(group - line);
    const std::size_t nameLength = std::strlen(controller);
    ControlPath* into = nullptr;
    // An empty controller list under id 0, as in "0::/a": second stands right at controllers.
    if (first - line == 1 && line[0] == '0' && second == controllers) {
        into = &groups.version2;
        groups.haveVersion2 = true;
    } else {
        for (const char* name = controllers; name < second;) {
            const char* end = static_cast<const char*>(std::memchr(name, ',', static_cast<std::size_t>(second - name)));
            if (end == nullptr) end = second;
            // Whole names are compared: in "4:cpu,cpuacct:/a" the controller "cpu" matches the
            // first name, and "cpuacct" does not pass for it.
            if (static_cast<std::size_t>(end - name) == nameLength && std::memcmp(name, controller, nameLength) == 0) {
                into = &groups.version1;
                groups.haveVersion1 = true;
            }
            // After the last name end is second, so this steps past it and ends the loop.
            name = end + 1;
        }
    }
    if (into == nullptr) return;
    *into = joinPath("", group, groupLength, "");
}

// The group at mount + group and every group above it, the root ("") last.
void walkUp(const ControlPath& mount, const ControlPath& group, ControlVersion version, GroupHandler onGroup,
            void* context) {
    // A path that was cut would name some other group, so nothing is visited.
    if (!mount.fits || !group.fits) return;
    std::size_t length = group.length;
    // For "/a/b" the handler gets mount/a/b, mount/a and then mount itself; for "/" only the
    // mount.
    for (;;) {
        while (length > 0 && group.text[length - 1] == '/') --length;  // the root is ""
        const ControlPath directory = joinPath(mount.text, group.text, length, "");
        // A directory too long to hold is skipped, but the walk goes on, since the shorter ones
        // above it may fit.
        if (directory.fits) onGroup(context, directory, version);
        if (length == 0) return;
        while (length > 0 && group.text[length - 1] != '/') --length;
    }
}

}  // namespace

// Joins the parts as they stand, adding no separator: where and name bring their own slashes. The
// caller must test fits before using the text.
ControlPath joinPath(const char* root, const char* where, std::size_t whereLength, const char* name) {
    ControlPath path;
    path.text[0] = '\0';
    append(path, root);
    append(path, where, whereLength);
    append(path, name);
    return path;
}

ControlPath joinPath(const char* root, const char* name) { return joinPath(root, "", 0, name); }

// Hands over each line without its line feed and without a terminator; the buffer is used again
// for the next line, so a handler must copy what it keeps. False can also come after some lines
// were handed over, when a later read fails.
bool forEachLineOf(const ControlPath& file, LineHandler onLine, void* context) {
    if (!file.fits) return false;
    const int fd = open(file.text, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char line[controlPathCapacity];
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
                if (!cut) onLine(context, line, length);
                length = 0;
                cut = false;
            } else if (length < sizeof line) {
                line[length++] = piece[i];
            } else {
                // A line longer than the buffer is dropped whole, never handed over in part.
                cut = true;
            }
        }
    }
    // The last line may end without a line feed.
    if (length > 0 && !cut) onLine(context, line, length);
    close(fd);
    return readable;
}

// Reading stops at the first character that is no digit, so "100000 50000" gives 100000. With no
// digit, or a number beyond 64 bits, it returns false and leaves value alone.
bool leadingNumber(const char* text, std::size_t length, std::uint64_t& value) {
    std::size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Digits only: from_chars takes no sign for an unsigned value.
    std::uint64_t number = 0;
    const std::from_chars_result read = std::from_chars(text + i, text + length, number);
    if (read.ec != std::errc{}) return false;
    value = number;
    return true;
}

// Only the first line counts. A file that cannot be opened or is empty gives false, while "max"
// gives true with noControlLimit, so the caller can tell unknown from unlimited.
bool singleValue(const ControlPath& file, std::uint64_t& value) {
    bool found = false;
    bool first = true;
    forEachLine(file, [&](const char* line, std::size_t length) {
        if (!first) return;
        first = false;
        if (length == 3 && std::memcmp(line, "max", 3) == 0) {
            value = noControlLimit;
            found = true;
        } else {
            found = leadingNumber(line, length, value);
        }
    });
    return found;
}

void forEachGroupDirectoryOf(const char* root, const ControllerMounts& controller, GroupHandler onGroup, void* context) {
    ProcessGroups groups;
    forEachLine(joinPath(root, "/proc/self/cgroup"),
                [&](const char* line, std::size_t length) { takeGroupLine(groups, controller.name, line, length); });
    // Both versions may be walked in one call, version 2 first, as a system can mount them side by
    // side.
    if (groups.haveVersion2) {
        static const char* const mounts[] = {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"};
        for (const char* where : mounts) {
            const ControlPath mount = joinPath(root, where);
            // This file stands only in a version 2 hierarchy; where version 1 holds
            // /sys/fs/cgroup, the second place is tried.
            if (exists(joinPath(mount.text, "/cgroup.controllers"))) {
                walkUp(mount, groups.version2, ControlVersion::two, onGroup, context);
                break;
            }
        }
    }
    if (groups.haveVersion1) {
        for (std::size_t m = 0; m < controller.version1MountCount; ++m) {
            const ControlPath mount = joinPath(root, controller.version1Mounts[m]);
            if (exists(mount)) {
                walkUp(mount, groups.version1, ControlVersion::one, onGroup, context);
                // Only the first mount that exists is walked, so no group is visited twice through
                // another name of the same hierarchy.
                break;
            }
        }
    }
}
