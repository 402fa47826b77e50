// The read-ahead of a regular file that changes while it is read: shrinks,
// grows, is rewritten or is cut short and then restored, at every read of
// a run. Whatever the file does, the outcome must be one that the stream
// reader, taking the same file's bytes one after another, could have met:
// the same numbers bit for bit up to the same first failure, and the same
// dialogue. A stream reader meets a file that changes once at one place in
// its reading: the bytes before it from the old file, those after from the
// new one; so every outcome allowed is the stream's on one such mixture.

#include "app/console_dialogue.h"
#include "app/matrix_rows.h"
#include "app/output_writer.h"
#include "input/input_reader.h"
#include "input/read_ahead.h"
#include "tests/memory_console.h"
#include "tests/system_text.h"
#include "solver/augmented_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// A change of the file's content: made as read number `at` (counting every
// read of the run, at an offset or not, from 0) begins, or, when `midRead`,
// after that read has handed out half of its bytes, so that it comes back
// short and the reads after it see the new content.
struct Change {
    int at = 0;
    bool midRead = false;
    std::string content;
};

// A regular file whose content changes as the reads go on; the team's reads
// come from several threads at once.
struct ChangingFile {
    std::mutex lock;
    std::string file;
    std::vector<Change> changes;
    std::size_t position = 0;  // where the stream reads go on
    std::size_t piece = 50;    // the most a stream read hands out
    int reads = 0;
    std::string output;
    Platform platform;
    Console console;
};

ChangingFile& self(void* state) { return *static_cast<ChangingFile*>(state); }

// Hands out up to capacity bytes from offset, making the changes due at
// this read: those before it first, then those in its middle.
std::size_t serve(ChangingFile& f, std::uint64_t offset, char* buffer, std::size_t capacity) {
    const int read = f.reads++;
    for (const Change& change : f.changes) {
        if (change.at == read && !change.midRead) f.file = change.content;
    }
    const auto available = [&f, offset] { return offset < f.file.size() ? f.file.size() - offset : 0; };
    std::size_t size = std::min(capacity, available());
    bool changed = false;
    for (const Change& change : f.changes) {
        if (change.at != read || !change.midRead) continue;
        if (!changed) size = (size + 1) / 2;
        if (size != 0) std::memcpy(buffer, f.file.data() + offset, size);
        f.file = change.content;
        changed = true;
    }
    if (!changed && size != 0) std::memcpy(buffer, f.file.data() + offset, size);
    return size;
}

std::size_t readInput(void* state, char* buffer, std::size_t capacity) {
    ChangingFile& f = self(state);
    const std::lock_guard<std::mutex> hold(f.lock);
    const std::size_t size = serve(f, f.position, buffer, std::min(capacity, f.piece));
    f.position += size;
    return size;
}

std::size_t readInputAt(void* state, std::uint64_t offset, char* buffer, std::size_t capacity) {
    ChangingFile& f = self(state);
    const std::lock_guard<std::mutex> hold(f.lock);
    return serve(f, offset, buffer, capacity);
}

bool inputFile(void* state, std::uint64_t& size, std::uint64_t& position) {
    ChangingFile& f = self(state);
    const std::lock_guard<std::mutex> hold(f.lock);
    size = f.file.size();
    position = f.position;
    return true;
}

bool seekInput(void* state, std::uint64_t offset) {
    ChangingFile& f = self(state);
    const std::lock_guard<std::mutex> hold(f.lock);
    f.position = static_cast<std::size_t>(offset);
    return true;
}

// The screen and the key as the memory console records them, so that the
// outputs compare with runDialogueOn's.
ConsoleTraits openConsole(void*) {
    return ConsoleTraits{.outputInteractive = true, .screenClears = true, .interactiveEncoding = TextEncoding::Gbk};
}
bool writeOutput(void* state, const char* bytes, std::size_t size) {
    self(state).output.append(bytes, size);
    return true;
}
bool clearScreen(void* state) {
    self(state).output += "[clear]";
    return true;
}
void waitForKey(void* state, const char*) { self(state).output += "[key]"; }
bool noMemoryKnown(void*, std::uint64_t&) { return false; }

void open(ChangingFile& f, const std::string& file, const std::vector<Change>& changes) {
    f.file = file;
    f.changes = changes;
    f.platform = systemPlatform;
    f.platform.state = &f;
    f.platform.openConsole = openConsole;
    f.platform.readInput = readInput;
    f.platform.writeOutput = writeOutput;
    f.platform.clearScreen = clearScreen;
    f.platform.waitForKey = waitForKey;
    f.platform.availableMemory = noMemoryKnown;
    f.platform.inputFile = inputFile;
    f.platform.readInputAt = readInputAt;
    f.platform.seekInput = seekInput;
    openConsole(f.console, f.platform);
}

// What reading a system gives: the bits of every number up to the first
// that is not Ok, and its status (Ok when the system is whole).
struct Reading {
    std::vector<std::uint64_t> bits;
    NumberStatus status = NumberStatus::Ok;
    bool operator<(const Reading& other) const {
        return bits != other.bits ? bits < other.bits : status < other.status;
    }
};

std::uint64_t bitsOf(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Marks every place of the matrix, so that one the readers never wrote
// shows: no number read has these bits.
constexpr std::uint64_t unwritten = 0x7ff4'dead'beef'0001;

// Reads a system with n unknowns from index `from` on, one number at a
// time, into the matrix, and gives what was read from the first on.
Reading readOn(InputReader& in, AugmentedMatrix& matrix, std::int64_t from) {
    const std::int32_t columns = matrix.unknownCount + 1;
    const std::int64_t total = static_cast<std::int64_t>(matrix.unknownCount) * columns;
    Reading reading;
    std::int64_t i = from;
    for (; i < total; ++i) {
        double& place = element(matrix, static_cast<std::int32_t>(i / columns), static_cast<std::int32_t>(i % columns));
        reading.status = readNumber(in, place);
        if (reading.status != NumberStatus::Ok) break;
    }
    for (std::int64_t k = 0; k < i; ++k) {
        reading.bits.push_back(
            bitsOf(element(matrix, static_cast<std::int32_t>(k / columns), static_cast<std::int32_t>(k % columns))));
    }
    return reading;
}

// The stream reader on text: the count, then the system.
Reading streamReading(const std::string& text, std::int32_t n) {
    MemoryReader stream({text});
    EXPECT_TRUE(stream.opened);
    EXPECT_EQ(readCount(stream.in).value, n);
    AugmentedMatrix matrix;
    EXPECT_TRUE(allocate(matrix, n));
    Reading reading = readOn(stream.in, matrix, 0);
    release(matrix);
    return reading;
}

// The numbers the read-ahead has put in their places, from the first.
std::int64_t numbersReadAhead(InputReader& in, AugmentedMatrix& matrix, const ReadAheadSettings& settings) {
    return readNumbersAhead(in, matrixRows(matrix), settings);
}

// The read-ahead, then the stream reader from where it stopped, on a file
// that changes as given.
Reading changingReading(const std::string& file, const std::vector<Change>& changes, std::int32_t n,
                        const ReadAheadSettings& settings, int& reads) {
    ChangingFile f;
    open(f, file, changes);
    OutputWriter out;
    openOutput(out, f.console);
    InputReader in;
    EXPECT_TRUE(openReader(in, f.console, flushWriter, &out));
    EXPECT_EQ(readCount(in).value, n);
    AugmentedMatrix matrix;
    EXPECT_TRUE(allocate(matrix, n));
    for (std::int32_t r = 0; r < n; ++r) {
        for (std::int32_t k = 0; k <= n; ++k) std::memcpy(&element(matrix, r, k), &unwritten, sizeof unwritten);
    }
    const std::int64_t ahead = numbersReadAhead(in, matrix, settings);
    const Reading reading = readOn(in, matrix, ahead);
    release(matrix);
    closeReader(in);
    closeOutput(out);
    reads = f.reads;
    return reading;
}

std::string changingDialogue(const std::string& file, const std::vector<Change>& changes,
                             const ReadAheadSettings& settings) {
    ChangingFile f;
    open(f, file, changes);
    runDialogue(f.console, RunSettings{settings, SolveSettings{settings.members}});
    return f.output;
}

// The texts a stream reader can meet when the file changes from `before`
// to `after` once, anywhere in its reading: the bytes before p from the
// old file and from p on the new one's (none past its end: the reader
// meets the end there), and the old file whole, read before the change.
std::vector<std::string> mixtures(const std::string& before, const std::string& after) {
    std::vector<std::string> texts{before};
    for (std::size_t p = 0; p <= before.size(); ++p) {
        texts.push_back(before.substr(0, p) + (p < after.size() ? after.substr(p) : std::string()));
    }
    return texts;
}

// The same when the file is cut to `length` bytes and then restored: the
// reader meets the end anywhere from the cut on, or reads it all.
std::vector<std::string> cutMixtures(const std::string& file, std::size_t length) {
    std::vector<std::string> texts{file};
    for (std::size_t p = length; p <= file.size(); ++p) texts.push_back(file.substr(0, p));
    return texts;
}

// A system of n equations in short numbers as a person types them, with
// varied separators, solvable (each diagonal dominant) and with a value
// that every change of a number alters.
std::string systemText(int n) {
    return systemText(SystemTextOptions{
        .n = n, .seed = 7, .notation = Notation::Typed, .spacing = Spacing::Varied, .range = 10.0, .diagonal = 90.0});
}

// Team sizes and chunks small enough to put many cuts, and several waves,
// into the fixture (one member reads in a fixed order).
const ReadAheadSettings settingsToTry[] = {{32, 1}, {48, 1}, {40, 3}};

struct Expected {
    std::set<Reading> readings;
    std::set<std::string> dialogues;
};

Expected expectedFor(const std::vector<std::string>& texts, std::int32_t n, bool dialogues) {
    Expected expected;
    for (const std::string& text : texts) {
        expected.readings.insert(streamReading(text, n));
        if (dialogues) expected.dialogues.insert(runDialogueOn({text}, TextEncoding::Gbk));
    }
    return expected;
}

std::string describe(const Reading& reading) {
    return std::to_string(reading.bits.size()) + " numbers, status " + std::to_string(static_cast<int>(reading.status));
}

// How a change of the file meets a team.
enum class Order {
    // The file's old and new content agree on every byte but those the
    // change makes (the rest is cut off or added, or one byte differs):
    // whichever content each chunk meets, in whatever order the members
    // read them, the text is one the stream reader could meet.
    Free,
    // The text after the change shifts: a team, which reads the chunks of
    // a wave at once in no set order, may meet a later chunk in the old
    // content and an earlier one in the new, each as the file held it
    // when it was read, which a stream reader never could. For a team
    // only that every number it says it read was put in its place; one
    // member reads in order and is held to the stream's outcomes.
    Shifting,
};

// Every number of the reading was written: none has the marker's bits.
bool allWritten(const Reading& reading) {
    return std::find(reading.bits.begin(), reading.bits.end(), unwritten) == reading.bits.end();
}

// Runs the read-ahead with the changes made at every read of the run in
// turn (before it and in its middle), and checks each outcome against
// those the stream reader could give.
void expectStreamOutcomes(const std::string& file, std::int32_t n, const std::vector<std::string>& contents,
                          const Expected& expected, bool dialogues, const std::string& what,
                          Order order = Order::Free) {
    for (const ReadAheadSettings& settings : settingsToTry) {
        int reads = 0;
        changingReading(file, {}, n, settings, reads);
        for (int at = 0; at <= reads; ++at) {
            for (const bool midRead : {false, true}) {
                std::vector<Change> changes;
                for (std::size_t k = 0; k < contents.size(); ++k) {
                    // A later content follows the one before it three reads on.
                    changes.push_back(Change{at + 3 * static_cast<int>(k), midRead, contents[k]});
                }
                const std::string shown = what + ", read " + std::to_string(at) + (midRead ? " (in its middle)" : "") +
                                          ", chunks of " + std::to_string(settings.chunkBytes) + ", " +
                                          std::to_string(settings.members) + " members";
                int ignored = 0;
                const Reading reading = changingReading(file, changes, n, settings, ignored);
                if (order == Order::Shifting && settings.members > 1) {
                    EXPECT_TRUE(allWritten(reading)) << shown << ": " << describe(reading);
                    continue;
                }
                EXPECT_TRUE(expected.readings.count(reading) != 0) << shown << ": " << describe(reading);
                if (dialogues) {
                    const std::string output = changingDialogue(file, changes, settings);
                    EXPECT_TRUE(expected.dialogues.count(output) != 0) << shown << ":\n" << output;
                }
            }
        }
    }
}

constexpr std::int32_t fixtureCount = 7;

// Where the system begins: just after the count's line, which no change
// touches.
std::size_t systemStart(const std::string& file) { return file.find('\n') + 1; }

TEST(ChangingFile, ShrunkFileGivesAStreamOutcome) {
    const std::string file = systemText(fixtureCount);
    for (std::size_t length = systemStart(file); length <= file.size(); length += 5) {
        const std::string cut = file.substr(0, length);
        const std::vector<std::string> texts = mixtures(file, cut);
        expectStreamOutcomes(file, fixtureCount, {cut}, expectedFor(texts, fixtureCount, false), false,
                             "cut to " + std::to_string(length));
    }
}

// Briefly shorter, whole again a few reads later: the solution or the
// refusal of an input that ends early, never an equation left unread.
TEST(ChangingFile, FileCutAndRestoredGivesAStreamOutcome) {
    const std::string file = systemText(fixtureCount);
    for (std::size_t length = systemStart(file); length < file.size(); length += 6) {
        const std::string cut = file.substr(0, length);
        const std::vector<std::string> texts = cutMixtures(file, length);
        expectStreamOutcomes(file, fixtureCount, {cut, file}, expectedFor(texts, fixtureCount, length % 4 == 0),
                             length % 4 == 0, "cut to " + std::to_string(length) + " and restored");
    }
}

// More bytes than the size the read-ahead was planned for: a file that
// ends inside the system and grows to hold it, and one whose last number
// grows longer.
TEST(ChangingFile, GrownFileGivesAStreamOutcome) {
    const std::string file = systemText(fixtureCount);
    const std::string whole = file.substr(0, file.size() - 1);  // without the last line feed
    std::string shorter = whole.substr(0, whole.rfind('\n') + 1);
    shorter += whole.substr(shorter.size(), 6);  // a few numbers of the last equation
    const struct {
        std::string before;
        std::string after;
    } cases[] = {{shorter, whole}, {whole, whole + "7"}, {whole, whole + " 5 5"}, {file, file + "1 2 3\n"}};
    for (const auto& c : cases) {
        expectStreamOutcomes(c.before, fixtureCount, {c.after}, expectedFor(mixtures(c.before, c.after), fixtureCount, true),
                             true, std::to_string(c.before.size()) + " bytes grown to " + std::to_string(c.after.size()));
    }
}

// Each content in turn taking the file's place once, at every read.
void expectStreamOutcomesOfRewrites(const std::string& file,
                                    const std::vector<std::pair<std::string, std::string>>& rewrites, Order order) {
    for (const auto& [content, what] : rewrites) {
        expectStreamOutcomes(file, fixtureCount, {content}, expectedFor(mixtures(file, content), fixtureCount, false),
                             false, what, order);
    }
}

// A reader that has met the end of the file stays at its end: the file
// grown after the count was read up to its end is not read ahead, and the
// system is refused as input that ends early, as the stream refuses it.
TEST(ChangingFile, FileGrownAfterTheReaderMetItsEndIsNotRead) {
    for (const ReadAheadSettings& settings : settingsToTry) {
        // Read 0 hands out the count, read 1 finds the end and the file
        // grows right after it.
        const std::vector<Change> grows{{1, true, "2\n1 0 1\n0 1 1\n"}};
        int reads = 0;
        const Reading reading = changingReading("2", grows, 2, settings, reads);
        EXPECT_TRUE(reading.bits.empty());
        EXPECT_EQ(reading.status, NumberStatus::Ended);
        EXPECT_EQ(reads, 2);
    }
}

// Other bytes in place of some, the length kept: a number turned into two
// (the numbers after it move on by one), two into one, an invalid byte.
TEST(ChangingFile, FileWithBytesReplacedGivesAStreamOutcome) {
    const std::string file = systemText(fixtureCount);
    std::vector<std::pair<std::string, std::string>> rewrites;  // content, what
    for (std::size_t at = systemStart(file); at < file.size(); at += 7) {
        std::string changed = file;
        const bool space = changed[at] == ' ' || changed[at] == '\t' || changed[at] == '\n' || changed[at] == '\r';
        changed[at] = space ? '4' : ' ';
        rewrites.emplace_back(changed, (space ? "a separator turned into a digit at " : "a digit turned into a space at ") +
                                           std::to_string(at));
        changed = file;
        changed[at] = 'x';
        rewrites.emplace_back(changed, "an invalid byte at " + std::to_string(at));
    }
    expectStreamOutcomesOfRewrites(file, rewrites, Order::Free);
}

// A number longer or shorter: the text after it shifts, and the file
// grows past the size the read-ahead planned for or ends before it.
TEST(ChangingFile, FileWithBytesInsertedOrRemovedGivesAStreamOutcome) {
    const std::string file = systemText(fixtureCount);
    std::vector<std::pair<std::string, std::string>> rewrites;
    for (std::size_t at = systemStart(file); at < file.size(); at += 7) {
        rewrites.emplace_back(file.substr(0, at) + "123" + file.substr(at), "three digits inserted at " + std::to_string(at));
        const std::size_t removedEnd = std::min(at + 2, file.size());
        rewrites.emplace_back(file.substr(0, at) + file.substr(removedEnd), "two bytes removed at " + std::to_string(at));
    }
    expectStreamOutcomesOfRewrites(file, rewrites, Order::Shifting);
}

// Rewritten and restored: the new bytes differ from the old ones only in
// one place, so a reader meets the new one there or not at all.
TEST(ChangingFile, FileRewrittenAndRestoredGivesAStreamOutcome) {
    const std::string file = systemText(fixtureCount);
    for (std::size_t at = systemStart(file); at < file.size(); at += 11) {
        std::string changed = file;
        changed[at] = changed[at] == ' ' ? '4' : ' ';
        const std::vector<std::string> texts{file, changed};
        expectStreamOutcomes(file, fixtureCount, {changed, file}, expectedFor(texts, fixtureCount, false), false,
                             "byte " + std::to_string(at) + " rewritten and restored");
    }
}

}  // namespace
