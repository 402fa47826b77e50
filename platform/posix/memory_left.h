#pragma once

// The memory left to the process on Linux, read from files under a root.

#include <cstdint>

// The memory left (the platform's availableMemory) as read from the files
// under root ("" for the real ones):
// MemAvailable in root/proc/meminfo; and the memory control group named in
// root/proc/self/cgroup, with each of its ancestors, under
// root/sys/fs/cgroup (version 2, also at .../unified) or
// root/sys/fs/cgroup/memory (version 1): its limit less what it uses,
// the file cache it can reclaim (active and inactive) not counted as used.
// The least of these; false when none can be read.
bool availableMemoryUnder(const char* root, std::uint64_t& bytes);
