// The whole dialogue, in process, with arbitrary bytes as its standard input.
//
// Every input is run three times on the tests' in-memory console: handed
// over in one read, one line per read (as a terminal does), and one byte per
// read. The three outputs must be the same, since how the input arrives must
// not change what the program says. Each run must end with exactly one key
// wait, after all output, and status 0.
//
// The program's calls to malloc, calloc and realloc are routed here by the
// linker (--wrap). Blocks larger than largestBlock are refused, as on a
// machine with little memory, so that a huge count is answered without
// touching gigabytes. An input that starts with the byte 0xFF followed by a
// byte k makes the allocation with index k of every run fail as well; the
// rest is the input. In a run that solves, the blocks are the output buffer,
// the reader's buffer, the matrix, then the solver's sign bits and row
// states. Such a run must either say what a run without the failure says
// (the writer goes on unbuffered, the solver without its bits), or end with
// the refusal that belongs to the block that failed: the reader's buffer or
// the matrix.
//
// Every input is run once more at a terminal, cut into lines as a person
// types them, in each read mode: where the redirected run refuses a count
// or a number the terminal run drops what was typed with it and asks the
// same again, so up to that refusal the two say the same, and the three
// read modes must agree on everything after it. The one refusal only a
// terminal makes is of a count run into more of its value ("2.5"), which a
// redirected run reads as "%d" does: then the terminal run refuses it
// right after the count prompt (and asks again unless the input has
// ended). A redirected run never drops.
//
// And every input is run as a regular file, read ahead by a team in small
// chunks (so that a short input is cut many times) in small pieces: the
// read-ahead must say exactly what the stream reader says, and under a
// failed allocation what a stream run with that failure may say.

#include "app/console_dialogue.h"
#include "app/messages.h"
#include "platform/console.h"
#include "tests/memory_console.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t largestBlock = std::size_t{16} << 20;

// The read-ahead's and the solver's threads allocate too, so the count is
// shared; which block a thread's allocation is then depends on timing, and
// every outcome a failure there may have is allowed all the same.
struct AllocationControl {
    std::atomic<bool> active = false;  // only the dialogue's allocations are steered
    std::atomic<long> count = 0;       // allocations seen during this run
    long failAt = -1;                  // index of the allocation to refuse, or -1
};

AllocationControl control;

bool refuse(std::size_t size) {
    if (!control.active) return false;
    const long index = control.count++;
    return size > largestBlock || index == control.failAt;
}

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void* __wrap_malloc(std::size_t size) { return refuse(size) ? nullptr : __real_malloc(size); }
void* __wrap_calloc(std::size_t count, std::size_t size) {
    const std::size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
    return refuse(bytes) ? nullptr : __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) { return refuse(size) ? nullptr : __real_realloc(block, size); }
}

namespace {

void require(bool condition, const char* what, const MemoryConsole& memory) {
    if (condition) return;
    std::fprintf(stderr, "dialogue: %s (read mode %d)\noutput so far: %.2000s\n", what, static_cast<int>(memory.mode),
                 memory.output.c_str());
    std::abort();
}

// How a regular file is read ahead: none (input in chunks), or a team of
// three in chunks of 24 bytes, or of two in chunks of 64.
enum class FileRun { none, threeSmall, twoLarger };

std::string run(const std::vector<std::string>& chunks, bool terminal, ReadMode mode, long failAt,
                FileRun file = FileRun::none) {
    MemoryConsole memory;
    memory.chunks = chunks;
    memory.mode = mode;
    memory.terminal = terminal;
    RunSettings settings;
    if (file != FileRun::none) {
        memory.regularFile = true;
        memory.file = chunks.empty() ? std::string() : chunks[0];
        memory.filePiece = file == FileRun::threeSmall ? 7 : 29;
        settings.readAhead = file == FileRun::threeSmall ? ReadAheadSettings{24, 3} : ReadAheadSettings{64, 2};
    }
    // One read a byte would copy the output once for every byte.
    memory.recordsOutputAtRead = false;
    openMemoryConsole(memory, TextEncoding::Gbk);

    control.count = 0;
    control.failAt = failAt;
    control.active = true;
    const std::int32_t status = runDialogue(memory.console, settings);
    control.active = false;

    require(control.count > 0, "the program's allocations do not pass through the harness", memory);
    require(status == 0, "exit status is not 0", memory);
    require(memory.keyWaits == 1, "not exactly one key wait", memory);
    require(memory.actionsAfterKey == 0, "console used after the key wait", memory);
    require(memory.clears <= 1, "screen cleared more than once", memory);
    require(terminal || memory.drops == 0, "typed input dropped where nobody types", memory);
    const std::string banner = messageText(Message::Banner, TextEncoding::Gbk);
    require(memory.output.compare(0, banner.size(), banner) == 0, "output does not start with the banner", memory);
    return memory.output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    long failAt = -1;
    if (size >= 2 && data[0] == 0xFF) {
        failAt = data[1];
        data += 2;
        size -= 2;
    }
    const std::vector<std::string> input = {std::string(reinterpret_cast<const char*>(data), size)};
    const std::string whole = run(input, false, ReadMode::Chunks, -1);
    const std::string lines = run(input, false, ReadMode::Lines, -1);
    const std::string bytes = run(input, false, ReadMode::Bytes, -1);
    if (lines != whole || bytes != whole) {
        std::fprintf(stderr, "dialogue: output depends on how the input is read\nwhole: %.2000s\nlines: %.2000s\nbytes: %.2000s\n",
                     whole.c_str(), lines.c_str(), bytes.c_str());
        std::abort();
    }
    for (const FileRun file : {FileRun::threeSmall, FileRun::twoLarger}) {
        const std::string fromFile = run(input, false, ReadMode::Chunks, -1, file);
        if (fromFile == whole) continue;
        std::fprintf(stderr, "dialogue: a regular file read ahead says otherwise\nstream: %.2000s\nfile: %.2000s\n",
                     whole.c_str(), fromFile.c_str());
        std::abort();
    }
    const auto endsWith = [](const std::string& text, const std::string& end) {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    if (failAt < 0) {
        std::vector<std::string> typed;
        for (std::size_t from = 0; from < input[0].size();) {
            const std::size_t lineEnd = input[0].find('\n', from);
            const std::size_t next = lineEnd == std::string::npos ? input[0].size() : lineEnd + 1;
            typed.push_back(input[0].substr(from, next - from));
            from = next;
        }
        const std::string atTerminal = run(typed, true, ReadMode::Chunks, -1);
        for (const ReadMode mode : {ReadMode::Lines, ReadMode::Bytes}) {
            const std::string other = run(typed, true, mode, -1);
            if (other == atTerminal) continue;
            std::fprintf(stderr, "dialogue: at a terminal, output depends on how the input is read\nchunks: %.2000s\nmode %d: %.2000s\n",
                         atTerminal.c_str(), static_cast<int>(mode), other.c_str());
            std::abort();
        }
        const std::string refused = whole.substr(0, whole.size() - (endsWith(whole, "[key]") ? 5 : 0));
        const std::string countRunOn = std::string(messageText(Message::Banner, TextEncoding::Gbk)) +
                                       messageText(Message::CountPrompt, TextEncoding::Gbk) +
                                       messageText(Message::NegativeCount, TextEncoding::Gbk);
        if (atTerminal != whole && atTerminal.compare(0, refused.size() + 6, refused + "[drop]") != 0 &&
            atTerminal.compare(0, countRunOn.size(), countRunOn) != 0) {
            std::fprintf(stderr, "dialogue: at a terminal, the run differs before the first refusal\nredirected: %.2000s\nterminal: %.2000s\n",
                         whole.c_str(), atTerminal.c_str());
            std::abort();
        }
        return 0;
    }
    // Each read mode is judged on its own.
    const std::string tooLarge = std::string(messageText(Message::CountTooLarge, TextEncoding::Gbk)) + "[key]";
    const struct {
        ReadMode mode;
        FileRun file;
    } runs[] = {{ReadMode::Chunks, FileRun::none},
                {ReadMode::Lines, FileRun::none},
                {ReadMode::Bytes, FileRun::none},
                {ReadMode::Chunks, FileRun::threeSmall},
                {ReadMode::Chunks, FileRun::twoLarger}};
    for (const auto& r : runs) {
        const std::string failed = run(input, false, r.mode, failAt, r.file);
        if (failed == whole || endsWith(failed, tooLarge)) continue;
        std::fprintf(stderr, "dialogue: a failed allocation changed the outcome\nwithout: %.2000s\nwith: %.2000s\n", whole.c_str(),
                     failed.c_str());
        std::abort();
    }
    return 0;
}
