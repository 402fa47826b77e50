#include "console/console_core.h"

namespace {

ConsoleCore& self(void* state) { return *static_cast<ConsoleCore*>(state); }

// The output has failed for good. A script sees more than the exit status:
// one line on standard error says why, once, as the standard tools say it.
void outputHasGone(ConsoleCore& core) {
    core.outputGone = true;
    if (core.platform.reportWriteError != nullptr) core.platform.reportWriteError(core.platform.state);
}

std::size_t readInput(void* state, char* buffer, std::size_t capacity) {
    const ConsolePlatform& platform = self(state).platform;
    return platform.readInput(platform.state, buffer, capacity);
}

void writeOutput(void* state, const char* bytes, std::size_t size) {
    ConsoleCore& core = self(state);
    if (size == 0) return;
    core.endsWithLineFeed = bytes[size - 1] == '\n';
    // A closed output or a reader that went away: the run goes on without
    // output to its end, and its exit status tells that the output failed.
    if (!core.outputGone && !core.platform.writeOutput(core.platform.state, bytes, size)) outputHasGone(core);
}

void clearScreen(void* state) {
    ConsoleCore& core = self(state);
    // Into a file or pipe, and on a terminal that takes no escape sequences,
    // goes a form feed instead, so the point of the clear stays visible
    // there.
    if (!core.platform.screenClears) {
        writeOutput(state, "\f", 1);
        return;
    }
    if (!core.outputGone && !core.platform.clearScreen(core.platform.state)) outputHasGone(core);
}

void waitForKey(void* state, const char* hint) {
    ConsoleCore& core = self(state);
    // The run ends on a fresh line at a terminal or in a console window, so
    // the prompt of the shell or the command interpreter does not follow
    // "无解" or "错误" on the same line; written before the wait, so that the
    // hint too has a line of its own. Redirected output keeps its bytes
    // exactly.
    if (core.platform.outputInteractive && !core.endsWithLineFeed) writeOutput(state, "\n", 1);
    // The hint takes what the clear takes, a screen that the program's
    // cursor control reaches, to be taken away again; none on a screen that
    // no longer takes the output.
    const bool hinted = hint != nullptr && core.platform.screenClears && !core.outputGone;
    core.platform.waitForKey(hinted ? hint : nullptr);
}

bool outputFailed(void* state) { return self(state).outputGone; }

bool availableMemory(void* state, std::uint64_t& bytes) { return self(state).platform.availableMemory(bytes); }

bool inputFile(void* state, std::uint64_t& size, std::uint64_t& position) {
    const ConsolePlatform& platform = self(state).platform;
    return platform.inputFile(platform.state, size, position);
}

std::size_t readInputAt(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) {
    const ConsolePlatform& platform = self(state).platform;
    return platform.readInputAt(platform.state, offset, buffer, capacity);
}

bool seekInput(void* state, std::uint64_t offset) {
    const ConsolePlatform& platform = self(state).platform;
    return platform.seekInput(platform.state, offset);
}

// A file or a pipe holds no typing to drop: every byte of it is input.
void dropTypedAhead(void* state) {
    const ConsolePlatform& platform = self(state).platform;
    if (platform.inputInteractive) platform.dropTypedAhead(platform.state);
}

}  // namespace

Console openConsoleCore(ConsoleCore& core, const ConsolePlatform& platform) {
    core = ConsoleCore{};
    core.platform = platform;
    return Console{
        .state = &core,
        // Redirected output gets the bytes as they are.
        .encoding = platform.outputInteractive ? platform.interactiveEncoding : TextEncoding::Gbk,
        .inputInteractive = platform.inputInteractive,
        .readInput = readInput,
        .writeOutput = writeOutput,
        .clearScreen = clearScreen,
        .waitForKey = waitForKey,
        .outputFailed = outputFailed,
        // An operation the platform does not have is none of the console's.
        .availableMemory = platform.availableMemory != nullptr ? availableMemory : nullptr,
        .inputFile = platform.inputFile != nullptr ? inputFile : nullptr,
        .readInputAt = platform.readInputAt != nullptr ? readInputAt : nullptr,
        .seekInput = platform.seekInput != nullptr ? seekInput : nullptr,
        .dropTypedAhead = platform.dropTypedAhead != nullptr ? dropTypedAhead : nullptr,
    };
}
