// The console's behaviour that is the same on every platform, over the
// platform's console methods.

#include "platform/console.h"

namespace {

// The output has failed for good. A script sees more than the exit status:
// one line on standard error says why, once, as the standard tools say it.
void outputHasGone(Console& console) {
    console.outputGone = true;
    const Platform& platform = *console.platform;
    if (platform.reportWriteError != nullptr) platform.reportWriteError(platform.state);
}

}  // namespace

void openConsole(Console& console, const Platform& platform) {
    console = Console{};
    console.platform = &platform;
    console.traits = platform.openConsole(platform.state);
    // Redirected output gets the bytes as they are.
    console.encoding = console.traits.outputInteractive ? console.traits.interactiveEncoding : TextEncoding::Gbk;
    console.inputInteractive = console.traits.inputInteractive;
}

std::size_t consoleRead(Console& console, char* buffer, std::size_t capacity) {
    return console.platform->readInput(console.platform->state, buffer, capacity);
}

void consoleWrite(Console& console, const char* bytes, std::size_t size) {
    if (size == 0) return;
    console.endsWithLineFeed = bytes[size - 1] == '\n';
    // A closed output or a reader that went away: the run goes on without
    // output to its end, and its exit status tells that the output failed.
    const Platform& platform = *console.platform;
    if (!console.outputGone && !platform.writeOutput(platform.state, bytes, size)) outputHasGone(console);
}

void consoleClear(Console& console) {
    // Into a file or pipe, and on a terminal that takes no escape sequences,
    // goes a form feed instead, so the point of the clear stays visible
    // there.
    if (!console.traits.screenClears) {
        consoleWrite(console, "\f", 1);
        return;
    }
    const Platform& platform = *console.platform;
    if (!console.outputGone && !platform.clearScreen(platform.state)) outputHasGone(console);
}

void consoleWaitForKey(Console& console, const char* hint) {
    // The run ends on a fresh line at a terminal or in a console window, so
    // the prompt of the shell or the command interpreter does not follow
    // "无解" or "错误" on the same line; written before the wait, so that the
    // hint too has a line of its own. Redirected output keeps its bytes
    // exactly.
    if (console.traits.outputInteractive && !console.endsWithLineFeed) consoleWrite(console, "\n", 1);
    // The hint takes what the clear takes, a screen that the program's
    // cursor control reaches, to be taken away again; none on a screen that
    // no longer takes the output.
    const bool hinted = hint != nullptr && console.traits.screenClears && !console.outputGone;
    console.platform->waitForKey(console.platform->state, hinted ? hint : nullptr);
}

bool consoleOutputFailed(const Console& console) { return console.outputGone; }

bool consoleAvailableMemory(Console& console, std::uint64_t& bytes) {
    const Platform& platform = *console.platform;
    return platform.availableMemory != nullptr && platform.availableMemory(platform.state, bytes);
}

bool consoleInputFile(Console& console, std::uint64_t& size, std::uint64_t& position) {
    const Platform& platform = *console.platform;
    return platform.inputFile != nullptr && platform.readInputAt != nullptr && platform.seekInput != nullptr &&
           platform.inputFile(platform.state, size, position);
}

std::size_t consoleReadAt(Console& console, std::uint64_t offset, char* buffer, std::size_t capacity) {
    return console.platform->readInputAt(console.platform->state, offset, buffer, capacity);
}

bool consoleSeekInput(Console& console, std::uint64_t offset) {
    return console.platform->seekInput(console.platform->state, offset);
}

void consoleDropTypedAhead(Console& console) {
    const Platform& platform = *console.platform;
    if (console.inputInteractive && platform.dropTypedAhead != nullptr) platform.dropTypedAhead(platform.state);
}
