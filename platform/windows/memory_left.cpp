// The memory left to the process on Windows: the least of the physical
// memory free, the commit charge left and the address space left.

#include "platform/windows/windows_methods.h"

#include <windows.h>

bool windowsAvailableMemory(void*, std::uint64_t& bytes) {
    MEMORYSTATUSEX status;
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return false;
    // Physical memory free now, and the commit charge the system still
    // grants (memory plus paging file): past either the allocation succeeds
    // only to page or fail later. The address space left counts too.
    std::uint64_t least = status.ullAvailPhys;
    if (status.ullAvailPageFile < least) least = status.ullAvailPageFile;
    if (status.ullAvailVirtual < least) least = status.ullAvailVirtual;
    bytes = least;
    return true;
}
