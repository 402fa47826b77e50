// The memory left to the process on Linux: MemAvailable, held to what its
// memory control groups still allow.

#include "platform/posix/memory_left.h"

#include "platform/posix/control_groups.h"
#include "platform/posix/posix_methods.h"
#include "platform/saturating_add.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace {

// The number after "key" (followed by a blank or a colon) on a line of the
// file: meminfo's "MemAvailable:  123 kB", memory.stat's "inactive_file 456".
bool keyedValue(const ControlPath& path, const char* key, std::uint64_t& value) {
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

bool memAvailable(const char* root, std::uint64_t& bytes) {
    std::uint64_t kibibytes = 0;
    if (!keyedValue(joinPath(root, "/proc/meminfo"), "MemAvailable", kibibytes)) return false;
    if (kibibytes > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
    bytes = kibibytes * 1024;
    return true;
}

// The lines of memory.stat that give the group's file cache, active and
// inactive: the kernel reclaims both before it runs out, as MemAvailable
// counts them for the whole machine.
struct CacheKeys {
    const char* active;
    const char* inactive;
};

// The files of one version of the memory controller.
struct Controller {
    const char* limit;
    const char* usage;
    // The cache with the group's descendants first; when memory.stat has
    // neither of its lines, the group's own.
    CacheKeys cache[2];
};

constexpr Controller version2{"/memory.max", "/memory.current", {{"active_file", "inactive_file"}, {"active_file", "inactive_file"}}};
constexpr Controller version1{"/memory.limit_in_bytes",
                              "/memory.usage_in_bytes",
                              {{"total_active_file", "total_inactive_file"}, {"active_file", "inactive_file"}}};

// The file cache memory.stat gives under these keys; false when it has
// neither line.
bool cacheBytes(const ControlPath& stat, const CacheKeys& keys, std::uint64_t& bytes) {
    std::uint64_t active = 0;
    std::uint64_t inactive = 0;
    const bool activeFound = keyedValue(stat, keys.active, active);
    const bool inactiveFound = keyedValue(stat, keys.inactive, inactive);
    if (!activeFound && !inactiveFound) return false;
    bytes = saturatingAdd(active, inactive);
    return true;
}

// What the control group at directory still allows; false when it sets no
// limit or its files cannot be read.
bool roomInGroup(const ControlPath& directory, const Controller& files, std::uint64_t& room) {
    std::uint64_t limit = 0;
    std::uint64_t usage = 0;
    if (!singleValue(joinPath(directory.text, files.limit), limit) || limit == noControlLimit) return false;
    if (!singleValue(joinPath(directory.text, files.usage), usage)) return false;
    std::uint64_t cache = 0;
    const ControlPath stat = joinPath(directory.text, "/memory.stat");
    if (!cacheBytes(stat, files.cache[0], cache) && !cacheBytes(stat, files.cache[1], cache)) cache = 0;
    const std::uint64_t used = usage - (cache < usage ? cache : usage);
    room = limit > used ? limit - used : 0;
    return true;
}

const char* const memoryMounts[] = {"/sys/fs/cgroup/memory"};
constexpr ControllerMounts memoryController{"memory", memoryMounts, 1};

// The least room in the process's memory groups and every group above
// them.
bool cgroupRoom(const char* root, std::uint64_t& bytes) {
    bool limited = false;
    forEachGroupDirectory(root, memoryController, [&](const ControlPath& directory, ControlVersion version) {
        std::uint64_t room = 0;
        if (!roomInGroup(directory, version == ControlVersion::two ? version2 : version1, room)) return;
        if (!limited || room < bytes) bytes = room;
        limited = true;
    });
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

bool posixAvailableMemory(void*, std::uint64_t& bytes) { return availableMemoryUnder("", bytes); }
