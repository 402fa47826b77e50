// End-to-end runs of the built program on the paths where something goes
// wrong around it: memory that cannot be had, input that ends early or is
// absurdly long, and output that nobody reads. There is no terminal (the
// child starts a new session), so the closing key wait returns at once; each
// run must still say what it has to say, byte for byte, and exit with 0, or
// with 1 where its output could not all be written.

#include "tests/dialogue_texts.h"
#include "tests/gbk.h"
#include "tests/program_under_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto patience = std::chrono::seconds(60);

using namespace texts;

// The output of a run with n unknowns that prints these n values, as a
// file or pipe gets it: GBK, with a form feed for the screen clear.
std::string results(int n, const std::vector<std::string>& values) {
    return toGbk(entered(n)) + "\f" + toGbk(resultTable(values));
}
const std::string twoByTwo = "2 1 1 3 1 -1 1\n";
std::string twoByTwoResults() { return results(2, {"2.00", "1.00"}); }

// A file that goes away with the test; its content is written in pieces so
// that a 100 MB input never sits in the test's memory.
struct InputFile {
    std::string path;
    explicit InputFile(const std::function<void(const std::function<void(const std::string&)>&)>& produce) {
        char name[] = "/tmp/nalvex-failure-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path = name;
        produce([fd](const std::string& piece) {
            std::size_t done = 0;
            while (done < piece.size()) {
                const ssize_t written = write(fd, piece.data() + done, piece.size() - done);
                ASSERT_GT(written, 0) << std::strerror(errno);
                done += static_cast<std::size_t>(written);
            }
        });
        close(fd);
    }
    explicit InputFile(const std::string& content) : InputFile([&](const auto& put) { put(content); }) {}
    ~InputFile() { unlink(path.c_str()); }
};

enum class Output {
    Captured,  // a pipe the test reads to the end
    Closed,    // standard output is not open at all
    Full,      // /dev/full: every write fails
    Abandoned, // a pipe whose reader takes readLimit bytes and goes away
    NoReader,  // a pipe whose reader has gone before the program starts
    File,      // a file, read back into the result after the run
};

struct Options {
    const char* inputPath = nullptr;  // standard input; closed when null
    int inputFd = -1;                 // or this descriptor
    Output output = Output::Captured;
    int outputFlags = 0;              // extra status flags on the output pipe
    std::size_t readLimit = 0;
    std::chrono::milliseconds readDelay{0};  // before the test starts reading
    rlim_t addressSpace = 0;                 // limit in bytes, 0 for none
    rlim_t stack = 0;                        // limit in bytes, 0 for none
    rlim_t fileSize = RLIM_INFINITY;         // limit on the size of files written
    const char* controlGroup = nullptr;      // the cgroup.procs file of a group to run in
    int processors = 0;                      // run on the first this many this process may use; 0: all
    bool captureErrors = false;              // standard error into Result::errors, not the test's
};

struct Result {
    std::string output;
    std::string errors;  // with Options::captureErrors
    int status = -1;
    long peakKilobytes = 0;
    bool finished = false;
};

bool sanitized() {
#ifdef NALVEX_SANITIZED
    return true;
#else
    return false;
#endif
}

// Under an emulator (the ARM64 build under qemu) a run's peak resident size
// is the emulator's as well as the program's, so only a native run's peak
// can be held to the program's bounds.
bool emulated() {
#ifdef NALVEX_PROGRAM_EMULATOR
    return true;
#else
    return false;
#endif
}

#ifdef NALVEX_SANITIZED
// A forked child's peak resident size starts from the test's own at the
// fork; the sanitizer's allocator keeps freed blocks resident in quarantine
// until told to hand them back.
extern "C" void __sanitizer_purge_allocator();
#endif

// Keeps the calling process on the first `count` processors it may use.
bool keepProcessors(int count) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (!CPU_ISSET(cpu, &set)) continue;
        CPU_SET(cpu, &kept);
        ++taken;
    }
    return sched_setaffinity(0, sizeof kept, &kept) == 0;
}

// Moves the calling process into the control group whose cgroup.procs file
// this is.
bool joinGroup(const char* procs) {
    const int fd = open(procs, O_WRONLY);
    if (fd < 0) return false;
    char pid[24];
    const int length = std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
    const bool joined = write(fd, pid, static_cast<std::size_t>(length)) == length;
    close(fd);
    return joined;
}

Result run(const Options& options) {
    Result result;
#ifdef NALVEX_SANITIZED
    __sanitizer_purge_allocator();
#endif
    int pipeFds[2] = {-1, -1};
    const bool piped = options.output == Output::Captured || options.output == Output::Abandoned;
    if (piped || options.output == Output::NoReader) {
        EXPECT_EQ(pipe(pipeFds), 0);
        if (options.outputFlags != 0) fcntl(pipeFds[1], F_SETFL, fcntl(pipeFds[1], F_GETFL) | options.outputFlags);
    }
    if (options.output == Output::NoReader) {
        close(pipeFds[0]);  // the program's first write already meets a pipe nobody reads
        pipeFds[0] = -1;
    }
    std::string asanOptions;
    if (options.addressSpace != 0 && sanitized()) {
        // The sanitizer reserves terabytes of shadow memory and cannot start
        // under an address-space limit; its allocator enforces the same
        // limit instead, failing as malloc fails.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        asanOptions = std::string(inherited != nullptr ? inherited : "") + ":allocator_may_return_null=1:max_allocation_size_mb=" +
                      std::to_string(options.addressSpace >> 20);
    }
    char outputPath[] = "/tmp/nalvex-output-XXXXXX";
    int outputFile = -1;
    if (options.output == Output::File) {
        outputFile = mkstemp(outputPath);
        EXPECT_GE(outputFile, 0);
    }
    // Standard error into a pipe, which no file size limit applies to; the
    // few lines a run writes fit in it, so it is read once the run is over.
    int errorsPipe[2] = {-1, -1};
    if (options.captureErrors) {
        EXPECT_EQ(pipe(errorsPipe), 0);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // no controlling terminal: the key wait returns at once
        if (options.inputFd >= 0) {
            dup2(options.inputFd, STDIN_FILENO);
            close(options.inputFd);
        } else if (options.inputPath != nullptr) {
            const int fd = open(options.inputPath, O_RDONLY);
            if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
            close(fd);
        } else {
            close(STDIN_FILENO);
        }
        if (piped) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
        } else if (options.output == Output::File) {
            if (dup2(outputFile, STDOUT_FILENO) < 0) _exit(126);
            close(outputFile);
        } else if (options.output == Output::NoReader) {
            if (dup2(pipeFds[1], STDOUT_FILENO) < 0) _exit(126);
            close(pipeFds[1]);
        } else if (options.output == Output::Full) {
            const int fd = open("/dev/full", O_WRONLY);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
            close(fd);
        } else {
            close(STDOUT_FILENO);
        }
        if (errorsPipe[1] >= 0) {
            if (dup2(errorsPipe[1], STDERR_FILENO) < 0) _exit(126);
            close(errorsPipe[0]);
            close(errorsPipe[1]);
        }
        if (!asanOptions.empty()) {
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        } else if (options.addressSpace != 0) {
            const rlimit limit{options.addressSpace, options.addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        if (options.stack != 0) {
            const rlimit limit{options.stack, options.stack};
            if (setrlimit(RLIMIT_STACK, &limit) != 0) _exit(125);
        }
        if (options.fileSize != RLIM_INFINITY) {
            const rlimit limit{options.fileSize, options.fileSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (options.processors > 0 && !keepProcessors(options.processors)) _exit(124);
        if (options.controlGroup != nullptr && !joinGroup(options.controlGroup)) _exit(124);
        execProgramUnderTest();
        _exit(127);
    }
    EXPECT_GT(pid, 0);
    // Whatever reached the files is read back once the run is over.
    const auto collectFile = [&] {
        char bytes[65536];
        ssize_t got;
        if (errorsPipe[0] >= 0) {
            fcntl(errorsPipe[0], F_SETFL, fcntl(errorsPipe[0], F_GETFL) | O_NONBLOCK);
            while ((got = read(errorsPipe[0], bytes, sizeof bytes)) > 0) result.errors.append(bytes, static_cast<std::size_t>(got));
            close(errorsPipe[0]);
        }
        if (outputFile < 0) return;
        while ((got = pread(outputFile, bytes, sizeof bytes, static_cast<off_t>(result.output.size()))) > 0) {
            result.output.append(bytes, static_cast<std::size_t>(got));
        }
        close(outputFile);
        unlink(outputPath);
    };
    if (options.inputFd >= 0) close(options.inputFd);
    if (options.output == Output::NoReader) close(pipeFds[1]);
    if (errorsPipe[1] >= 0) close(errorsPipe[1]);
    const auto deadline = Clock::now() + patience;
    if (piped) {
        close(pipeFds[1]);
        if (options.readDelay.count() > 0) usleep(static_cast<useconds_t>(options.readDelay.count() * 1000));
        int reader = pipeFds[0];
        while (reader >= 0 && Clock::now() < deadline) {
            pollfd ready{reader, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) continue;
            char bytes[65536];
            std::size_t want = sizeof bytes;
            if (options.output == Output::Abandoned) want = std::min(want, options.readLimit - result.output.size());
            const ssize_t got = read(reader, bytes, want);
            if (got > 0) result.output.append(bytes, static_cast<std::size_t>(got));
            if (got <= 0 || (options.output == Output::Abandoned && result.output.size() >= options.readLimit)) {
                close(reader);  // the end of the output, or the reader goes away
                reader = -1;
            }
        }
        if (reader >= 0) close(reader);
    }
    while (Clock::now() < deadline) {
        rusage usage{};
        const pid_t done = wait4(pid, &result.status, WNOHANG, &usage);
        if (done == pid) {
            result.finished = true;
            result.peakKilobytes = usage.ru_maxrss;
            collectFile();
            return result;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    collectFile();
    return result;
}

Result runOnFile(const InputFile& input, Options options = {}) {
    options.inputPath = input.path.c_str();
    return run(options);
}

bool exitedWith(const Result& result, int status) {
    return result.finished && WIFEXITED(result.status) && WEXITSTATUS(result.status) == status;
}
bool exitedWithZero(const Result& result) { return exitedWith(result, 0); }

// How a run ended, for the message of a check that fails.
std::string howItEnded(const Result& result) {
    if (!result.finished) return "still running, killed";
    if (WIFSIGNALED(result.status)) return std::string("killed by ") + strsignal(WTERMSIG(result.status));
    return "exit status " + std::to_string(WEXITSTATUS(result.status));
}

// --- The matrix cannot be obtained --------------------------------------

struct MemoryCase {
    const char* name;
    std::string input;
    std::string output;  // UTF-8 unless raw
    bool raw = false;
};

class MatrixMemory : public testing::TestWithParam<MemoryCase> {};

TEST_P(MatrixMemory, IsRefusedInWordsUnderAnAddressSpaceLimit) {
    const InputFile input(GetParam().input);
    Options options;
    options.addressSpace = rlim_t{256} << 20;
    const Result result = runOnFile(input, options);
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.output, GetParam().raw ? GetParam().output : toGbk(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, MatrixMemory,
    testing::Values(
        // 30000 unknowns need 7.2 GB: within reach of the size arithmetic,
        // refused by the allocator.
        MemoryCase{"count30000", "30000\n1 2 3\n", start + countTooLarge},
        MemoryCase{"countLargest", "2147483647\n", start + countTooLarge},
        // The same limit leaves room for an ordinary system.
        MemoryCase{"smallSystemStillSolves", twoByTwo, twoByTwoResults(), true}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// The memory the kernel reports available, in bytes; 0 when not told.
std::uint64_t memAvailable() {
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    if (meminfo == nullptr) return 0;
    char line[256];
    unsigned long long kibibytes = 0;
    while (std::fgets(line, sizeof line, meminfo) != nullptr && std::sscanf(line, "MemAvailable: %llu kB", &kibibytes) != 1) {
    }
    std::fclose(meminfo);
    return std::uint64_t{kibibytes} * 1024;
}

// A matrix 10% larger than the memory available: the system would grant
// the block (it promises more than it has) and the run would fill it
// towards the out-of-memory killer; it is refused at once instead.
TEST(AvailableMemory, ACountJustPastTheMemoryLeftIsRefused) {
    const std::uint64_t available = memAvailable();
    if (available == 0) GTEST_SKIP() << "the kernel does not report MemAvailable";
    // n rows of n+1 doubles alone exceed the amount.
    const auto count = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(available) * 1.1 / 8)) + 1;
    const InputFile input(std::to_string(count) + "\n1 2 3\n");
    const Result result = runOnFile(input);
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.output, toGbk(start + countTooLarge)) << count << " unknowns";
}

// A memory control group of the test's own, made below the group this
// process is in (version 1's memory hierarchy, or version 2 where the group
// hands the memory controller down), with a limit, and removed when it goes.
// path is empty, and why says why, where none can be made here.
struct MemoryGroup {
    std::string path;
    std::string why;
    bool version2 = false;

    explicit MemoryGroup(std::uint64_t limit) {
        std::ifstream groups("/proc/self/cgroup");
        std::string line;
        std::string path1;
        std::string path2;
        bool listed1 = false;
        bool listed2 = false;
        while (std::getline(groups, line)) {
            const std::size_t first = line.find(':');
            const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) continue;
            const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
            if (controllers.find(",memory,") != std::string::npos) {
                path1 = line.substr(second + 1);
                listed1 = true;
            } else if (line.compare(0, 3, "0::") == 0) {
                path2 = line.substr(second + 1);
                listed2 = true;
            }
        }
        const std::string name = "/nalvex-test-" + std::to_string(getpid());
        if (listed1) {
            // A container may see its own group at the mount's root.
            for (const std::string& parent : {"/sys/fs/cgroup/memory" + path1, std::string("/sys/fs/cgroup/memory")}) {
                if (access((parent + "/memory.limit_in_bytes").c_str(), W_OK) != 0) continue;
                if (make(parent + name, "/memory.limit_in_bytes", limit)) return;
            }
        }
        if (listed2) {
            for (const char* mount : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"}) {
                const std::string parent = mount + path2;
                std::ifstream handed(parent + "/cgroup.subtree_control");
                std::string controllers;
                std::getline(handed, controllers);
                if (!handed || (" " + controllers + " ").find(" memory ") == std::string::npos) continue;
                version2 = true;
                if (make(parent + name, "/memory.max", limit)) {
                    std::ofstream(path + "/memory.swap.max") << "0\n";
                    return;
                }
            }
        }
        if (why.empty()) {
            why = "no memory controller this process's control group can make a group under (it needs root, and "
                  "version 1's memory hierarchy, or version 2 with memory in the group's cgroup.subtree_control)";
        }
    }

    ~MemoryGroup() {
        if (path.empty()) return;
        // Its processes have all been waited for; the kernel may take a
        // moment to let go of the group.
        for (int attempt = 0; attempt < 100 && rmdir(path.c_str()) != 0 && errno == EBUSY; ++attempt) usleep(10000);
    }

    MemoryGroup(const MemoryGroup&) = delete;
    MemoryGroup& operator=(const MemoryGroup&) = delete;

    std::string procs() const { return path + "/cgroup.procs"; }

    // The group's file cache, active and inactive, as its memory.stat tells.
    std::uint64_t fileCache() const {
        std::ifstream stat(path + "/memory.stat");
        std::string key;
        std::uint64_t value = 0;
        std::uint64_t cache = 0;
        const char* const keys[] = {"active_file", "inactive_file"};
        while (stat >> key >> value) {
            for (const char* wanted : keys) {
                if (key == (version2 ? std::string(wanted) : std::string("total_") + wanted)) cache += value;
            }
        }
        return cache;
    }

private:
    bool make(const std::string& directory, const char* limitFile, std::uint64_t limit) {
        if (mkdir(directory.c_str(), 0755) != 0) {
            why = "cannot make " + directory + ": " + std::strerror(errno);
            return false;
        }
        std::ofstream(directory + limitFile) << limit << "\n";
        std::ifstream set(directory + limitFile);
        std::uint64_t read = 0;
        if (!(set >> read) || read != limit) {
            why = "cannot set the limit in " + directory + limitFile;
            rmdir(directory.c_str());
            return false;
        }
        path = directory;
        return true;
    }
};

// A system of n equations whose every unknown is 1: n on the diagonal, 1
// elsewhere, 2n - 1 on the right.
void writeOnesSystem(int n, const std::function<void(const std::string&)>& put) {
    put(std::to_string(n) + "\n");
    const std::string diagonal = std::to_string(n) + " ";
    std::string row;
    for (int r = 0; r < n; ++r) {
        row.clear();
        for (int k = 0; k < n; ++k) row += k == r ? diagonal : "1 ";
        row += std::to_string(2 * n - 1) + "\n";
        put(row);
    }
}

// Reads the file twice from a process in the group, so that its pages are
// the group's file cache, and active.
void fillCache(const MemoryGroup& group, const InputFile& file) {
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        if (!joinGroup(group.procs().c_str())) _exit(1);
        char buffer[65536];
        for (int pass = 0; pass < 2; ++pass) {
            const int fd = open(file.path.c_str(), O_RDONLY);
            if (fd < 0) _exit(1);
            while (read(fd, buffer, sizeof buffer) > 0) {
            }
            close(fd);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Under a memory limit of 48 MiB, on two processors: a system whose matrix
// fits in the group but whose whole run (the solver's workspace, the
// threads, the process's own growth) does not is refused in words rather
// than accepted and killed; and one that fits is solved even though the
// group's room is mostly file cache read twice (active), which the kernel
// reclaims as the matrix fills.
TEST(AvailableMemory, UnderAMemoryLimitAWholeRunIsRefusedOrSolved) {
    if (sanitized() || emulated()) GTEST_SKIP() << "the sanitizer's or the emulator's memory would count against the limit";
    constexpr std::uint64_t limit = std::uint64_t{48} << 20;
    const MemoryGroup group(limit);
    if (group.path.empty()) GTEST_SKIP() << group.why;
    Options options;
    const std::string procs = group.procs();
    options.controlGroup = procs.c_str();
    options.processors = 2;

    // 45 MiB of matrix: 3 MiB left for everything else, which needs more.
    constexpr int tooLarge = 2428;
    {
        const InputFile input([](const auto& put) { writeOnesSystem(tooLarge, put); });
        const Result result = runOnFile(input, options);
        EXPECT_TRUE(exitedWithZero(result)) << "status " << result.status;
        EXPECT_EQ(result.output, toGbk(start + countTooLarge)) << tooLarge << " unknowns";
    }

    // 36 MiB of active cache in the group, a run of some 22 MiB: a matrix
    // of 17 MiB, a read-ahead on both processors (4.5 MB of text) and the
    // solver's workspace.
    const InputFile cached([](const auto& put) {
        const std::string mebibyte(std::size_t{1} << 20, 'x');
        for (int m = 0; m < 36; ++m) put(mebibyte);
    });
    {
        // Its pages, written from outside the group, are not the group's
        // until they are read again from inside it.
        const int fd = open(cached.path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        fsync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
    fillCache(group, cached);
    const std::uint64_t cache = group.fileCache();
    constexpr int fits = 1500;
    const InputFile input([](const auto& put) { writeOnesSystem(fits, put); });
    const Result result = runOnFile(input, options);
    EXPECT_TRUE(exitedWithZero(result)) << "status " << result.status << ", " << (cache >> 20)
                                        << " MiB of file cache in the group before the run";
    EXPECT_TRUE(result.output == results(fits, std::vector<std::string>(fits, "1.00")))
        << "the first bytes: " << result.output.substr(0, 200) << "\n"
        << (cache >> 20) << " MiB of file cache in the group before the run";
}

// A small system in a long file, under a memory limit of 20 MiB and on
// every processor: followed by 5 MB of line feeds, or at the start of a
// sparse file of 26 GiB (its hole takes no disk). The read-ahead has
// nothing there worth its team, so the run needs no more than from a pipe,
// and the system is solved.
TEST(AvailableMemory, ASmallSystemInALongFileIsSolvedInASmallGroup) {
    if (sanitized() || emulated()) GTEST_SKIP() << "the sanitizer's or the emulator's memory would count against the limit";
    const MemoryGroup group(std::uint64_t{20} << 20);
    if (group.path.empty()) GTEST_SKIP() << group.why;
    Options options;
    const std::string procs = group.procs();
    options.controlGroup = procs.c_str();
    const std::string system = "2\n1 1 3\n1 -1 1\n";
    const InputFile lineFeeds([&](const auto& put) {
        put(system);
        const std::string mebibyte(std::size_t{1} << 20, '\n');
        for (int m = 0; m < 5; ++m) put(mebibyte);
    });
    const InputFile sparse(system);
    ASSERT_EQ(truncate(sparse.path.c_str(), off_t{26} << 30), 0) << std::strerror(errno);
    for (const InputFile* input : {&lineFeeds, &sparse}) {
        const Result result = runOnFile(*input, options);
        EXPECT_TRUE(exitedWithZero(result)) << howItEnded(result);
        EXPECT_EQ(result.output, twoByTwoResults()) << (input == &sparse ? "sparse file" : "line feeds");
    }
}

// --- Input that ends early ----------------------------------------------

class EarlyEnd : public testing::TestWithParam<MemoryCase> {};

TEST_P(EarlyEnd, IsToldWithoutClearingTheScreen) {
    const InputFile input(GetParam().input);
    const Result result = runOnFile(input);
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.output, toGbk(GetParam().output));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EarlyEnd,
    testing::Values(MemoryCase{"midEquation", "2\n1 1 3\n1", start + instructions(3) + equationPrompt(1) + afterEquation + equationPrompt(2) + incompleteInput(2)},
                    MemoryCase{"midFirstEquation", "3 1 2", start + instructions(4) + equationPrompt(1) + incompleteInput(1)},
                    MemoryCase{"onlyWhitespace", " \t\n\r\n\v\f  \n", start + zeroCount},
                    MemoryCase{"empty", "", start + zeroCount}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

TEST(EarlyEnd, ClosedStandardInputIsAnEmptyInput) {
    const Result result = run(Options{});
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.output, toGbk(start + zeroCount));
}

// --- Long tokens and long lines -----------------------------------------

TEST(LongInput, NumbersOfAMebibyteOfDigitsAreCorrectlyRounded) {
    // 2^53 + 1 lies halfway between two doubles: alone it rounds to even,
    // with a one a mebibyte of digits later it rounds up.
    const std::string zeros(std::size_t{1} << 20, '0');
    const struct {
        std::string number;
        const char* value;
    } cases[] = {
        {"9007199254740993." + zeros, "9007199254740992.00"},
        {"9007199254740993." + zeros + "1", "9007199254740994.00"},
        {zeros + "9007199254740993", "9007199254740992.00"},
        {zeros + "9007199254740993." + zeros + "1e0", "9007199254740994.00"},
    };
    for (const auto& c : cases) {
        const InputFile input("1\n1 " + c.number + "\n");
        const Result result = runOnFile(input);
        EXPECT_TRUE(exitedWithZero(result)) << result.status;
        EXPECT_EQ(result.output, results(1, {c.value})) << c.value;
    }
}

// An input far larger than the reader's buffer, written to a file in pieces
// as produce makes them, and the output a run on it must write.
struct LongInputCase {
    const char* name;
    std::function<void(const std::function<void(const std::string&)>&)> produce;
    std::string output;
};

// Runs the program on each case's input: it must write the case's output,
// end with status 0, and stay below the peak resident size given.
void expectEachInBoundedMemory(const std::vector<LongInputCase>& cases, long boundKilobytes) {
    for (const auto& c : cases) {
        const InputFile input(c.produce);
        const Result result = runOnFile(input);
        EXPECT_TRUE(exitedWithZero(result)) << c.name << ": " << result.status;
        EXPECT_EQ(result.output, c.output) << c.name;
        if (!emulated()) {
            EXPECT_LT(result.peakKilobytes, boundKilobytes) << c.name;
        }
    }
}

// Numbers many times longer than the reader's buffer, written to a file in
// pieces: each is read correctly rounded, and the program's peak resident
// size stays far below the number's length (a reader that kept the number
// whole would need all of it).
TEST(LongInput, NumbersOfManyMegabytesAreCorrectlyRoundedInBoundedMemory) {
    constexpr std::size_t length = std::size_t{64} << 20;
    constexpr long boundKilobytes = 32 << 10;
    const std::string zeros(std::size_t{1} << 20, '0');
    const std::string nines(std::size_t{1} << 20, '9');
    const auto repeat = [&](const auto& put, const std::string& run) {
        for (std::size_t i = 0; i < length / run.size(); ++i) put(run);
    };
    const std::string exponent = std::to_string(length + 1);
    const std::vector<LongInputCase> cases = {
        // 4 MiB + 1 characters was once refused; now any length is read.
        {"leading zeros", [&](const auto& put) { put("1\n1 "); repeat(put, zeros); put("1\n"); }, results(1, {"1.00"})},
        {"tie with a long zero tail", [&](const auto& put) { put("1\n1 9007199254740993."); repeat(put, zeros); put("\n"); },
         results(1, {"9007199254740992.00"})},
        {"just above the tie", [&](const auto& put) { put("1\n1 9007199254740993."); repeat(put, zeros); put("1\n"); },
         results(1, {"9007199254740994.00"})},
        {"just below the next tie", [&](const auto& put) { put("1\n1 9007199254740994."); repeat(put, nines); put("\n"); },
         results(1, {"9007199254740994.00"})},
        {"long fraction taken back by the exponent",
         [&](const auto& put) { put("1\n0."); repeat(put, zeros); put("1e" + exponent + " 3\n"); }, results(1, {"3.00"})},
        {"exponent beyond the range of a double", [&](const auto& put) { put("1\n1 1e"); repeat(put, nines); put("\n"); },
         toGbk(start + instructions(2) + equationPrompt(1) + invalidNumber(1, 2, "1e" + std::string(30, '9') + "…"))},
        {"exponent far below the range of a double", [&](const auto& put) { put("1\n1 -1e-"); repeat(put, nines); put("\n"); },
         results(1, {"-0.00"})},
    };
    expectEachInBoundedMemory(cases, boundKilobytes);
}

// A long number needs no more memory than a short one: under the smallest
// address-space limit in which a short system still solves (found by
// bisection), a system whose number is 16 MB long solves too, with a
// mebibyte to spare. A reader that held the number would need all of it.
TEST(LongInput, ALongNumberNeedsNoMoreMemoryThanAShortOne) {
    if (sanitized()) GTEST_SKIP() << "a sanitized program cannot run under an address-space limit";
    if (emulated()) GTEST_SKIP() << "under an emulator the limit bounds the emulator too";
    const InputFile shortNumber("1\n1 1\n");
    const InputFile longNumber([](const auto& put) {
        const std::string zeros(std::size_t{1} << 20, '0');
        put("1\n1 ");
        for (int i = 0; i < 16; ++i) put(zeros);
        put("1\n");
    });
    const auto solves = [](const InputFile& input, rlim_t limit) {
        Options options;
        options.addressSpace = limit;
        return runOnFile(input, options).output == results(1, {"1.00"});
    };
    rlim_t enough = rlim_t{256} << 20;
    rlim_t tooLittle = rlim_t{1} << 20;
    ASSERT_TRUE(solves(shortNumber, enough));
    while (enough - tooLittle > (rlim_t{64} << 10)) {
        const rlim_t middle = tooLittle + (enough - tooLittle) / 2;
        (solves(shortNumber, middle) ? enough : tooLittle) = middle;
    }
    EXPECT_TRUE(solves(longNumber, enough + (rlim_t{1} << 20))) << "short runs need " << (enough >> 10) << " KiB";
}

// A count whose digits never end, as from `yes 1 | tr -d '\n'`, is refused
// as too large as soon as its digits show it; the writer is then left with
// a pipe nobody reads.
TEST(LongInput, ACountThatNeverEndsIsRefusedAsTooLarge) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(input[0]);
        signal(SIGPIPE, SIG_DFL);
        const std::string ones(4096, '1');
        for (;;) {
            if (write(input[1], ones.data(), ones.size()) < 0) _exit(0);
        }
    }
    close(input[1]);
    Options options;
    options.inputFd = input[0];
    const Result result = run(options);
    kill(writer, SIGKILL);  // only if the run failed and the pipe is still open
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(result.finished) << "still reading the count";
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.output, toGbk(start + countTooLarge));
}

// A system large enough to be read ahead in parallel from a regular file:
// the same bytes out as when it comes through a pipe, read number by
// number, valid or with an invalid number late in the file, and no more
// memory than the matrix, a few MiB and a MiB for each reading thread.
TEST(FileInput, ALargeSystemFromAFileGivesThePipesBytesInBoundedMemory) {
    constexpr int n = 800;
    std::string valid = std::to_string(n) + "\n";
    std::uint64_t state = 12345;
    for (int r = 0; r < n; ++r) {
        for (int k = 0; k <= n; ++k) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            const auto value = static_cast<int>((state >> 33) % 2000001) - 1000000;
            char number[32];
            std::snprintf(number, sizeof number, "%s%d.%03d", value < 0 ? "-" : "", std::abs(value) / 1000, std::abs(value) % 1000);
            valid += number;
            valid += k == n ? "\n" : (k % 7 == 0 ? "\t" : " ");
        }
    }
    std::string broken = valid;
    broken[broken.size() - 100] = ',';
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    const long matrixKilobytes = static_cast<long>(n) * (n + 1) * 8 / 1024;
    const long boundKilobytes = matrixKilobytes * 11 / 10 + (16 << 10) + (processors << 10);
    for (const std::string* text : {&valid, &broken}) {
        const InputFile input(*text);
        const Result fromFile = runOnFile(input);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            close(pipeFds[0]);
            std::size_t done = 0;
            while (done < text->size()) {
                const ssize_t written = write(pipeFds[1], text->data() + done, std::min<std::size_t>(4096, text->size() - done));
                if (written <= 0) _exit(1);
                done += static_cast<std::size_t>(written);
            }
            _exit(0);
        }
        close(pipeFds[1]);
        Options options;
        options.inputFd = pipeFds[0];
        const Result fromPipe = run(options);
        waitpid(writer, nullptr, 0);
        EXPECT_TRUE(exitedWithZero(fromFile)) << fromFile.status;
        EXPECT_TRUE(exitedWithZero(fromPipe)) << fromPipe.status;
        EXPECT_GT(fromFile.output.size(), std::size_t{1000});
        EXPECT_TRUE(fromFile.output == fromPipe.output) << "the file gave " << fromFile.output.size() << " bytes, the pipe "
                                                        << fromPipe.output.size();
        if (!sanitized() && !emulated()) {
            EXPECT_LT(fromFile.peakKilobytes, boundKilobytes);
        }
    }
}

// One line of 100 MB without a line feed. The reader keeps one chunk of the
// input in memory, so the peak stays far below the line.
TEST(LongInput, AHundredMegabyteLineIsReadInBoundedMemory) {
    constexpr std::size_t size = std::size_t{100} << 20;
    constexpr long boundKilobytes = 48 << 10;
    const std::string blanks = [] {
        std::string text;
        for (int i = 0; i < (1 << 20) / 4; ++i) text += " \t \r";
        return text;
    }();
    const std::string zeros(std::size_t{1} << 20, '0');
    const std::vector<LongInputCase> cases = {
        {"blanks between the numbers",
         [&](const auto& put) {
             const char* numbers[] = {"2", "1", "1", "3", "1", "-1", "1"};
             for (const char* number : numbers) {
                 put(number);
                 for (std::size_t i = 0; i < size / 7 / blanks.size(); ++i) put(blanks);
             }
         },
         twoByTwoResults()},
        {"leading zeros of the count",
         [&](const auto& put) {
             for (std::size_t i = 0; i < size / zeros.size(); ++i) put(zeros);
             put(twoByTwo.substr(0, twoByTwo.size() - 1));
         },
         twoByTwoResults()},
        {"one number of 100 MB",
         [&](const auto& put) {
             put("1 ");
             for (std::size_t i = 0; i < size / zeros.size(); ++i) put(zeros);
             put("1 3");
         },
         results(1, {"3.00"})},
    };
    expectEachInBoundedMemory(cases, boundKilobytes);
}

// --- Output that nobody reads -------------------------------------------

// n unknowns, each equal to 1e300, whose result table is far larger than a
// pipe holds.
constexpr int bigCount = 600;
std::string bigSystem() {
    std::string text = std::to_string(bigCount) + "\n";
    for (int r = 0; r < bigCount; ++r) {
        for (int k = 0; k < bigCount; ++k) text += k == r ? "1 " : "0 ";
        text += "1e300\n";
    }
    return text;
}
std::string bigResults() {
    char value[400];
    std::snprintf(value, sizeof value, "%.2f", 1e300);
    return results(bigCount, std::vector<std::string>(bigCount, value));
}

// Output that cannot be written ends no run early and kills none (a dead
// pipe's SIGPIPE is ignored): the run goes on to its end and exits with 1,
// so that a script can tell that the results never arrived, and says why
// in one line on standard error, as the standard tools do.
TEST(DeadOutput, EveryKindOfUnwritableOutputEndsTheRunWithStatusOne) {
    const InputFile small(twoByTwo);
    const InputFile big(bigSystem());
    const std::string expected = bigResults();
    ASSERT_GT(expected.size(), std::size_t{2} << 16);  // twice what a pipe holds
    const struct {
        const char* name;
        const InputFile& input;
        Output output;
        const char* why;
    } cases[] = {
        {"closed", small, Output::Closed, "Bad file descriptor"},
        {"closed, a long output", big, Output::Closed, "Bad file descriptor"},
        {"full", small, Output::Full, "No space left on device"},
        {"full, a long output", big, Output::Full, "No space left on device"},
        {"reader gone before the first write", small, Output::NoReader, "Broken pipe"},
        {"reader gone after 100 bytes", big, Output::Abandoned, "Broken pipe"},
    };
    for (const auto& c : cases) {
        Options options;
        options.output = c.output;
        options.readLimit = 100;
        options.captureErrors = true;
        const Result result = runOnFile(c.input, options);
        EXPECT_TRUE(exitedWith(result, 1)) << c.name << ": " << howItEnded(result);
        EXPECT_EQ(result.errors, std::string("nalvex: write error: ") + c.why + "\n") << c.name;
        if (c.output == Output::Abandoned) {
            EXPECT_EQ(result.output, expected.substr(0, 100)) << c.name;
        }
    }
}

// A file that reaches its size limit (ulimit -f) takes what fits (a write
// cut short there goes on, and fails, with the rest); the rest of the
// output is dropped and the run goes on to its end, instead of being
// killed by SIGXFSZ, and exits with 1. A limit the output just fits in is
// no failure.
TEST(DeadOutput, OutputPastTheFileSizeLimitIsDropped) {
    const InputFile small(twoByTwo);
    const InputFile big(bigSystem());
    const std::string smallResults = twoByTwoResults();
    const std::string bigTable = bigResults();
    const struct {
        const char* name;
        const InputFile& input;
        const std::string& expected;
        rlim_t limit;
        int status;
    } cases[] = {
        {"no byte fits", small, smallResults, 0, 1},
        {"the banner is cut", small, smallResults, 40, 1},
        {"the last byte is cut", small, smallResults, smallResults.size() - 1, 1},
        {"the output just fits", small, smallResults, smallResults.size(), 0},
        {"the result table is cut", big, bigTable, 100000, 1},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.expected.size(), c.limit);
        Options options;
        options.output = Output::File;
        options.fileSize = c.limit;
        options.captureErrors = true;
        const Result result = runOnFile(c.input, options);
        EXPECT_TRUE(exitedWith(result, c.status)) << c.name << ": " << howItEnded(result);
        EXPECT_EQ(result.errors, c.status == 0 ? "" : "nalvex: write error: File too large\n") << c.name;
        EXPECT_TRUE(result.output == c.expected.substr(0, c.limit)) << c.name << ": " << result.output.size() << " bytes";
    }
}

// Standard input and output may be shared with a process that made them
// non-blocking; a read or write that would block then waits instead of
// ending the input or dropping the output.
TEST(DeadOutput, NonBlockingOutputIsWaitedForNotDropped) {
    const InputFile input(bigSystem());
    Options options;
    options.outputFlags = O_NONBLOCK;
    options.readDelay = std::chrono::milliseconds(300);
    options.captureErrors = true;
    const Result result = runOnFile(input, options);
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.errors, "");
    EXPECT_TRUE(result.output == bigResults()) << "output of " << result.output.size() << " bytes differs";
}

TEST(EarlyEnd, NonBlockingInputIsWaitedForNotTakenAsItsEnd) {
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(fcntl(input[0], F_SETFL, fcntl(input[0], F_GETFL) | O_NONBLOCK), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        close(input[0]);
        const std::string first = "2\n1 1 ";
        const std::string rest = "3\n1 -1 1\n";
        if (write(input[1], first.data(), first.size()) < 0) _exit(1);
        usleep(300000);  // the program is waiting for the rest by now
        if (write(input[1], rest.data(), rest.size()) < 0) _exit(1);
        _exit(0);
    }
    close(input[1]);
    Options options;
    options.inputFd = input[0];
    const Result result = run(options);
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(exitedWithZero(result)) << result.status;
    EXPECT_EQ(result.output, twoByTwoResults());
}

// --- A small stack ------------------------------------------------------

// Nothing large lives on the stack: the program runs under ulimit -s 64 and
// 32, printing a whole table of 300-digit values too.
TEST(SmallStack, TheProgramRunsUnderAStackOfAFewDozenKibibytes) {
    const InputFile small("1 4 2");
    const InputFile big(bigSystem());
    const std::string smallResults = results(1, {"0.50"});
    const std::string bigTable = bigResults();
    const struct {
        const char* name;
        const InputFile& input;
        const std::string& expected;
    } systems[] = {{"one unknown", small, smallResults}, {"a large result table", big, bigTable}};
    for (const rlim_t kibibytes : {64, 32}) {
        for (const auto& system : systems) {
            Options options;
            options.stack = kibibytes << 10;
            const Result result = runOnFile(system.input, options);
            EXPECT_TRUE(exitedWithZero(result)) << system.name << " in " << kibibytes << " KiB: " << result.status;
            EXPECT_TRUE(result.output == system.expected) << system.name << " in " << kibibytes << " KiB";
        }
    }
}

}  // namespace
