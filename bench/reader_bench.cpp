#include "app/matrix_rows.h"
#include "app/output_writer.h"
#include "input/input_reader.h"
#include "input/read_ahead.h"
#include "platform/console.h"
#include "solver/augmented_matrix.h"
#include "tests/system_text.h"
#include "workers/processors.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// Reading a system as the dialogue does (the count, then every number into
// the matrix) from text in memory, handed out in pieces the size a pipe or a
// file read gives. Reports bytes per second; n = 2000 is some 40 MB. Short
// numbers take the quick conversion; ReadLongNumbers times numbers far
// longer than the reader's buffer. ReadFile reads the same text from a
// regular file as standard input, through the system console and the
// read-ahead on a team of every available processor (0) or of the given
// size, as the program does when its input is a file; with one processor
// the program leaves it all to the stream reader (aheadRows 0).

namespace {

struct TextInput {
    const std::string* text = nullptr;
    std::size_t position = 0;
};

std::size_t readText(void* state, char* buffer, std::size_t capacity) {
    auto& input = *static_cast<TextInput*>(state);
    const std::size_t size = std::min({capacity, input.text->size() - input.position, std::size_t{1} << 16});
    std::memcpy(buffer, input.text->data() + input.position, size);
    input.position += size;
    return size;
}

bool dropOutput(void*, const char*, std::size_t) { return true; }

ConsoleTraits redirected(void*) { return ConsoleTraits{}; }

// A reader over text in memory, its output dropped, open for its lifetime.
struct TextReader {
    TextInput input;
    Platform platform = systemPlatform;
    Console console;
    OutputWriter out;
    InputReader in;
    explicit TextReader(const std::string& text) : input{&text, 0} {
        platform.state = &input;
        platform.openConsole = redirected;
        platform.readInput = readText;
        platform.writeOutput = dropOutput;
        openConsole(console, platform);
        openOutput(out, console);
        openReader(in, console, flushWriter, &out);
    }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader() {
        closeReader(in);
        closeOutput(out);
    }
};

// The text time-run's systems have: six decimals, a space between numbers.
std::string systemText(std::int32_t n) { return systemText(SystemTextOptions{.n = n, .seed = 5}); }

void readSystem(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const std::string text = systemText(n);
    AugmentedMatrix matrix;
    allocate(matrix, n);
    for (auto _ : state) {
        TextReader reader(text);
        InputReader& in = reader.in;
        const CountRead count = readCount(in);
        if (count.value != n) state.SkipWithError("count not read");
        for (std::int32_t r = 0; r < n; ++r) {
            NumberStatus status = NumberStatus::Ok;
            readNumbers(in, matrix.rows[r], n + 1, status);
            if (status != NumberStatus::Ok) state.SkipWithError("number not read");
        }
        benchmark::DoNotOptimize(matrix.rows[n - 1][n]);
    }
    release(matrix);
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

BENCHMARK(readSystem)->Name("ReadSystem")->Arg(2000)->Unit(benchmark::kMillisecond);

// Standard input made a temporary regular file holding the text, for the
// object's lifetime; the file is gone once it is closed.
struct StandardInputFile {
    int saved = -1;
    bool ready = false;
    explicit StandardInputFile(const std::string& text) {
        char name[] = "/tmp/nalvex-reader-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        unlink(name);
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written = write(fd, text.data() + done, text.size() - done);
            if (written <= 0) break;
            done += static_cast<std::size_t>(written);
        }
        saved = dup(STDIN_FILENO);
        ready = done == text.size() && saved >= 0 && dup2(fd, STDIN_FILENO) == STDIN_FILENO;
        close(fd);
    }
    StandardInputFile(const StandardInputFile&) = delete;
    StandardInputFile& operator=(const StandardInputFile&) = delete;
    ~StandardInputFile() {
        if (saved >= 0) {
            dup2(saved, STDIN_FILENO);
            close(saved);
        }
    }
};

void readFile(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const auto members = static_cast<std::int32_t>(state.range(1));
    const std::string text = systemText(n);
    const StandardInputFile file(text);
    if (!file.ready) {
        state.SkipWithError("no temporary file");
        return;
    }
    Platform platform = systemPlatform;
    platform.writeOutput = dropOutput;
    Console console;
    openConsole(console, platform);
    const ReadAheadSettings settings{0, members};
    std::int32_t aheadRows = 0;
    for (auto _ : state) {
        // A matrix of its own each time, as a run has: filling its pages
        // for the first time is part of reading.
        AugmentedMatrix matrix;
        if (!allocate(matrix, n)) state.SkipWithError("no matrix");
        lseek(STDIN_FILENO, 0, SEEK_SET);
        OutputWriter out;
        openOutput(out, console);
        InputReader in;
        openReader(in, console, flushWriter, &out);
        if (readCount(in).value != n) state.SkipWithError("count not read");
        const std::int64_t ahead = readNumbersAhead(in, matrixRows(matrix), settings);
        aheadRows = static_cast<std::int32_t>(ahead / (n + 1));
        for (std::int32_t r = aheadRows; r < n; ++r) {
            const auto first = static_cast<std::int32_t>(r == aheadRows ? ahead % (n + 1) : 0);
            NumberStatus status = NumberStatus::Ok;
            readNumbers(in, matrix.rows[r] + first, n + 1 - first, status);
            if (status != NumberStatus::Ok) state.SkipWithError("number not read");
        }
        benchmark::DoNotOptimize(matrix.rows[n - 1][n]);
        closeReader(in);
        closeOutput(out);
        release(matrix);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["aheadRows"] = aheadRows;
    state.counters["members"] = members != 0 ? members : availableProcessors();
}

BENCHMARK(readFile)
    ->Name("ReadFile")
    ->ArgNames({"n", "members"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({4000, 0})
    ->Args({4000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One unknown whose two numbers are each range(0) digits long: every byte
// goes through the scanner, which keeps the first digits and counts the rest.
void readLongNumbers(benchmark::State& state) {
    const auto digits = static_cast<std::size_t>(state.range(0));
    std::string number = "1.";
    while (number.size() < digits) number += "1234567890";
    const std::string text = "1\n" + number + " -" + number + "\n";
    for (auto _ : state) {
        TextReader reader(text);
        InputReader& in = reader.in;
        if (readCount(in).value != 1) state.SkipWithError("count not read");
        double values[2] = {0.0, 0.0};
        for (double& value : values) {
            if (readNumber(in, value) != NumberStatus::Ok) state.SkipWithError("number not read");
        }
        benchmark::DoNotOptimize(values);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}

BENCHMARK(readLongNumbers)->Name("ReadLongNumbers")->Arg(std::int64_t{16} << 20)->Unit(benchmark::kMillisecond);

}  // namespace
