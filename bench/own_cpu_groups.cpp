// Prints this process's own groups of the cpu controller, one a line with
// its version first ("1 /sys/fs/cgroup/cpu/a", "2 /sys/fs/cgroup/a"), as the
// program itself finds them: time-run makes its group with a quota below
// one of them.

#include "platform/posix/cpu_quota.h"

#include <cstdio>

int main() {
    bool shown[2] = {false, false};
    forEachGroupDirectory("", cpuController, [&](const ControlPath& directory, ControlVersion version) {
        const int v = version == ControlVersion::two ? 2 : 1;
        if (shown[v - 1]) return;  // the groups above it come after it
        shown[v - 1] = true;
        std::printf("%d %s\n", v, directory.text);
    });
    return 0;
}
