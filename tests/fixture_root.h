#pragma once

// A directory standing for the root of the file system, holding only the
// files a case gives (a path ending in '/' is an empty directory): for the
// code that reads the kernel's files under a root of the test's choosing.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

using Files = std::vector<std::pair<std::string, std::string>>;

// Control groups' version 2 hierarchy, mounted where the kernel mounts it.
inline const std::pair<std::string, std::string> version2Mounted{"sys/fs/cgroup/cgroup.controllers",
                                                                 "cpu io memory pids\n"};

struct FixtureRoot {
    std::string path;

    explicit FixtureRoot(const Files& files) {
        char name[] = "/tmp/nalvex-root-XXXXXX";
        EXPECT_NE(mkdtemp(name), nullptr);
        path = name;
        for (const auto& [file, content] : files) {
            for (std::size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
                mkdir((path + "/" + file.substr(0, slash)).c_str(), 0755);
            }
            if (!file.empty() && file.back() != '/') std::ofstream(path + "/" + file) << content;
        }
    }

    ~FixtureRoot() {
        nftw(
            path.c_str(), [](const char* file, const struct stat*, int, FTW*) { return std::remove(file); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }

    FixtureRoot(const FixtureRoot&) = delete;
    FixtureRoot& operator=(const FixtureRoot&) = delete;
};
