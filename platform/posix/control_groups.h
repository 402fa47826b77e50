#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Linux control groups as the kernel shows them in files: which groups this
// process is in, every group above each, and the small files they hold.
// Every path is taken under a root directory ("" for the real file system),
// so that tests can lay out trees of their own.

// Paths and lines are short; one longer than this is treated as unreadable
// (a line: as if the file did not hold it).
constexpr std::size_t controlPathCapacity = 512;

struct ControlPath {
    char text[controlPathCapacity];
    std::size_t length = 0;
    bool fits = true;  // false when what was joined did not fit
};

// root, then the whereLength bytes at where, then name.
ControlPath joinPath(const char* root, const char* where, std::size_t whereLength, const char* name);
ControlPath joinPath(const char* root, const char* name);

using LineHandler = void (*)(void* context, const char* line, std::size_t length);

// Hands every whole line of the file, without its line feed, to
// onLine(context, ...); a line longer than controlPathCapacity is skipped.
// False when the file cannot be opened or read.
bool forEachLineOf(const ControlPath& file, LineHandler onLine, void* context);

// The same with any callable onLine(line, length).
template <typename OnLine>
bool forEachLine(const ControlPath& file, OnLine&& onLine) {
    using Callable = std::remove_reference_t<OnLine>;
    return forEachLineOf(
        file, [](void* context, const char* line, std::size_t length) { (*static_cast<Callable*>(context))(line, length); },
        &onLine);
}

// The decimal number at the start of text after any blanks (spaces, tabs);
// false when there is none or it does not fit in 64 bits.
bool leadingNumber(const char* text, std::size_t length, std::uint64_t& value);

// What singleValue gives for "max", version 2's word for no limit.
constexpr std::uint64_t noControlLimit = ~std::uint64_t{0};

// The number on the first line of a one-value file; "max" gives
// noControlLimit. False when that line holds neither (a negative number
// such as version 1's -1 for none included).
bool singleValue(const ControlPath& file, std::uint64_t& value);

// Version 1 hierarchies hold one or a few controllers each, version 2's
// one hierarchy all of them; their files have other names.
enum class ControlVersion { one, two };

using GroupHandler = void (*)(void* context, const ControlPath& directory, ControlVersion version);

// Where the groups of a controller are found: its version 1 hierarchy may be
// mounted at any of version1Mounts (under root; the first that exists is
// taken).
struct ControllerMounts {
    const char* name;                   // "memory", "cpu": as /proc/self/cgroup lists it
    const char* const* version1Mounts;  // "/sys/fs/cgroup/memory", ...
    std::size_t version1MountCount;
};

// Hands onGroup(context, directory, version) the directory of each group this process
// is in for the controller, as root/proc/self/cgroup names them, and of
// every group above it up to its hierarchy's mount (a container may see its
// own group as the root: the path it is given then does not exist below the
// mount, and the mount itself holds the group's files):
// - version 2's group ("0::/path"), under root/sys/fs/cgroup or, beside the
//   version 1 hierarchies, root/sys/fs/cgroup/unified, whichever holds
//   cgroup.controllers;
// - version 1's group of the controller ("id:a,b,name:/path" with the
//   controller's name among those listed), under its mount.
// Nothing is handed for a hierarchy that is absent or a path that does not
// fit. The handler reads what it needs; its files may be missing.
void forEachGroupDirectoryOf(const char* root, const ControllerMounts& controller, GroupHandler onGroup, void* context);

// The same with any callable onGroup(directory, version).
template <typename OnGroup>
void forEachGroupDirectory(const char* root, const ControllerMounts& controller, OnGroup&& onGroup) {
    using Callable = std::remove_reference_t<OnGroup>;
    forEachGroupDirectoryOf(
        root, controller,
        [](void* context, const ControlPath& directory, ControlVersion version) {
            (*static_cast<Callable*>(context))(directory, version);
        },
        &onGroup);
}
