// Reading the rest of a regular file ahead on a worker team: the chunks
// cut at whitespace, read and scanned at once, their numbers placed.

#include "input/read_ahead.h"

#include "input/byte_classes.h"
#include "input/number_parser.h"
#include "input/plain_number_loop.h"
#include "workers/processors.h"
#include "workers/worker_team.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// A wave gives each member eight chunks, each read into a slot of its own:
// the chunk's text, and the values of its numbers until they are placed. A
// slot holds 64 KiB of text and as much again of values (fewer, for a
// system of fewer numbers), so the read-ahead takes a mebibyte per member
// whatever the file's size. Eight small slots to a member rather than two
// large ones let the members that are free take the chunks of one that is
// slowed.
constexpr std::int32_t slotsPerMember = 8;
constexpr std::size_t usualChunk = std::size_t{1} << 16;
// Below this much text one processor reads as fast as a team can start.
constexpr std::uint64_t usualThreshold = std::uint64_t{4} << 20;
// The text worth reading ahead is at most this many bytes for each number
// of the system: a number and its separator rarely take more (a sign, 17
// digits, a point and an exponent with a space take 25), and what follows
// the system's text in the file (more whitespace, other lines, a sparse
// tail) is not the system's to read. So a small system in a long file is
// not read ahead, and the team is sized by the system, not the file.
constexpr std::uint64_t plannedNumberBytes = 32;

struct ChunkResult {
    std::int64_t count = 0;   // valid numbers, up to the first invalid one
    bool stopped = false;     // an invalid number, a cut that cannot be made or the end of the file
    std::int64_t first = 0;   // index of its first number in the whole system
    std::uint64_t begin = 0;  // file offsets of the text's first byte
    std::uint64_t cut = 0;    // and of the whitespace that ends it, unless the file ends it
    // Where the reader goes on after the chunk's last number placed, when
    // it has one: the file offset just after it and the byte there as the
    // chunk read it, or none when the file ended the number.
    std::uint64_t after = 0;
    char afterByte = 0;
    bool endsInput = false;
};

// The text of one chunk, in its buffer: [begin, end) holds whole values.
struct ChunkText {
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* readable = nullptr;  // the end of the bytes read, at or after end
    bool inputEnds = false;  // end is the end of the file
    bool sound = false;      // false: the cut could not be made
};

// Where one chunk of a wave is read and kept until its values are placed.
struct Slot {
    char* buffer = nullptr;    // bufferBytes of text
    double* values = nullptr;  // valueRoom values: the chunk's numbers from its first on
    ChunkText text;
    std::int64_t stored = 0;       // numbers whose values are in values
    const char* resume = nullptr;  // where the numbers not stored begin
};

struct ReadAhead {
    Console* console = nullptr;
    std::uint64_t start = 0;       // file offset of the first byte to read
    // The bytes from start on that the stream reader holds already, up to
    // the offset heldEnd: taken from it, not read again.
    const char* held = nullptr;
    std::uint64_t heldEnd = 0;
    std::uint64_t size = 0;        // file size
    std::uint64_t step = 0;        // nominal distance between cuts
    std::size_t bufferBytes = 0;
    std::int64_t valueRoom = 0;    // values a slot holds
    std::int32_t members = 0;      // of the team
    std::int64_t wave = 0;         // chunks the team reads at a time, one per slot
    Slot* slots = nullptr;
    // The results of two waves, the one whose values are placed and the one
    // read meanwhile: chunk c's at c % (2 * wave) (chunkResult).
    ChunkResult* chunks = nullptr;
    std::int64_t chunkCount = 0;
    std::int64_t lastFilled = -1;  // the chunk of the last number placed, -1 none
    ChunkResult lastPlaced;        // its result, kept once its wave is placed
    std::int64_t placing = -1;     // first chunk of the wave whose values are placed now, -1 none
    std::int64_t reading = -1;     // first chunk of the wave read now, -1 none
    std::atomic<std::int32_t> nextSlot{0};
    EquationRows rows;
    std::int32_t columns = 0;      // n + 1
    std::int64_t total = 0;        // numbers the system has
};

std::uint64_t chunkOffset(const ReadAhead& ahead, std::int64_t c) {
    return ahead.start + static_cast<std::uint64_t>(c) * ahead.step;
}

ChunkResult& chunkResult(const ReadAhead& ahead, std::int64_t c) { return ahead.chunks[c % (2 * ahead.wave)]; }

// Reads chunk c into buffer and finds its text. A cut lies at the first
// whitespace byte at or after the nominal one; the chunk runs from its own
// cut to the next one, which it takes along, so that a number just before
// it is seen to end there. The first chunk starts where the reader stands,
// which is where a value may begin.
//
// The file may change while it is read. The chunk is sound only when it
// got every byte it asked for, and a chunk that ends with the file only
// when the file still ends there after it was read (one that has grown
// past the size the chunks were planned for is the stream reader's to
// read); the bytes the stream reader holds are taken from it, as it has
// them. What one chunk's text is then is what the file held when it was
// read; that it joins the text of the chunk before is for numberChunks.
ChunkText loadChunk(const ReadAhead& ahead, std::int64_t c, char* buffer) {
    ChunkText text;
    const std::uint64_t from = chunkOffset(ahead, c);
    if (from >= ahead.size) return text;
    std::uint64_t want = ahead.size - from;
    if (want > ahead.bufferBytes) want = ahead.bufferBytes;
    std::size_t got = 0;
    if (from < ahead.heldEnd) {
        got = static_cast<std::size_t>(ahead.heldEnd - from < want ? ahead.heldEnd - from : want);
        std::memcpy(buffer, ahead.held + (from - ahead.start), got);
    }
    while (got < want) {
        const std::size_t piece = consoleReadAt(*ahead.console, from + got, buffer + got, want - got);
        if (piece == 0) return text;  // the file shrank or cannot be read: not sound
        got += piece;
    }
    const char* const last = buffer + got;
    const char* begin = buffer;
    if (c != 0) {
        while (begin != last && !isNumberSpace(*begin)) ++begin;
        if (begin == last) return text;
    }
    if (from + ahead.step >= ahead.size) {
        char beyond = 0;
        if (consoleReadAt(*ahead.console, ahead.size, &beyond, 1) != 0) return text;
        text.end = last;
        text.inputEnds = true;
    } else {
        const char* cut = buffer + ahead.step;
        while (cut != last && !isNumberSpace(*cut)) ++cut;
        if (cut == last) return text;
        text.end = cut + 1;
    }
    text.begin = begin;
    text.readable = last;
    text.sound = true;
    return text;
}

struct Scanned {
    std::int64_t count = 0;
    bool stopped = false;
    const char* after = nullptr;  // the byte after the last number taken
    const char* next = nullptr;   // where the scan would go on
};

// Reads up to `wanted` values of the chunk's text from `from` (where a
// value may begin) on, as readNumber reads them one after another, and
// hands each to store(i, value), i counting from 0; a store of nullptr only
// counts.
template <typename Store>
Scanned scanNumbers(const ChunkText& text, const char* from, std::int64_t wanted, Store store) {
    Scanned result;
    const char* p = from;
    const char* const end = text.end;
    while (result.count < wanted) {
        NumberRun quick;
        if constexpr (std::is_same_v<Store, std::nullptr_t>) {
            quick = readNumberRun(p, end, text.readable, wanted - result.count, nullptr);
        } else {
            const std::int64_t base = result.count;
            quick = readNumberRun(p, end, text.readable, wanted - result.count,
                                     [&store, base](std::int64_t i, double value) { store(base + i, value); });
        }
        p = quick.next;
        if (quick.count > 0) {
            result.count += quick.count;
            result.after = quick.after;
        }
        if (result.count == wanted || p == end) break;
        // What neither quick way takes, through the scanner: it ends inside
        // the text, which ends in whitespace unless the file ends it.
        NumberScanner scanner;
        startNumber(scanner);
        p += scanNumberPiece(scanner, p, end);
        double value = 0.0;
        if (!finishNumber(scanner, value)) {
            result.stopped = true;
            break;
        }
        if constexpr (!std::is_same_v<Store, std::nullptr_t>) store(result.count, value);
        result.after = p;
        ++result.count;
    }
    result.next = p;
    return result;
}

// Where the reader would go on after the number that ends at `after` in
// the slot's text.
void noteAfter(const ReadAhead& ahead, ChunkResult& chunk, const Slot& slot, std::int64_t c, const char* after) {
    chunk.after = chunkOffset(ahead, c) + static_cast<std::uint64_t>(after - slot.buffer);
    chunk.endsInput = after == slot.text.readable;
    chunk.afterByte = chunk.endsInput ? '\0' : *after;
}

// Reads chunk c into the slot and scans it once: the values of its numbers
// into the slot's values while they fit, the rest only counted.
void readChunk(ReadAhead& ahead, Slot& slot, std::int64_t c) {
    ChunkResult& chunk = chunkResult(ahead, c);
    slot.stored = 0;
    slot.text = loadChunk(ahead, c, slot.buffer);
    if (!slot.text.sound) {
        chunk.count = 0;
        chunk.stopped = true;
        return;
    }
    const std::uint64_t from = chunkOffset(ahead, c);
    chunk.begin = from + static_cast<std::uint64_t>(slot.text.begin - slot.buffer);
    if (!slot.text.inputEnds) chunk.cut = from + static_cast<std::uint64_t>(slot.text.end - 1 - slot.buffer);
    double* const values = slot.values;
    Scanned scanned =
        scanNumbers(slot.text, slot.text.begin, ahead.valueRoom,
                    [values](std::int64_t i, double value) { values[i] = value; });
    slot.stored = scanned.count;
    slot.resume = scanned.next;
    if (scanned.count == ahead.valueRoom && !scanned.stopped) {
        const Scanned rest = scanNumbers(slot.text, scanned.next, std::numeric_limits<std::int64_t>::max(), nullptr);
        scanned.count += rest.count;
        scanned.stopped = rest.stopped;
        if (rest.count > 0) scanned.after = rest.after;
    }
    chunk.count = scanned.count;
    chunk.stopped = scanned.stopped || slot.text.inputEnds;
    if (scanned.count > 0) noteAfter(ahead, chunk, slot, c, scanned.after);
}

// Copies count values into the rows from the system's number index on,
// row by row.
void copyIntoRows(const ReadAhead& ahead, std::int64_t index, const double* values, std::int64_t count) {
    auto row = static_cast<std::int32_t>(index / ahead.columns);
    auto column = static_cast<std::int32_t>(index % ahead.columns);
    while (count > 0) {
        const std::int64_t room = ahead.columns - column;
        const std::int64_t piece = count < room ? count : room;
        std::memcpy(equationRow(ahead.rows, row) + column, values, static_cast<std::size_t>(piece) * sizeof(double));
        values += piece;
        count -= piece;
        ++row;
        column = 0;
    }
}

// Puts the numbers of chunk c, which the slot holds, into their places, up
// to the system's last: the stored values copied, and those that did not
// fit converted again from the slot's text. A chunk that holds the last
// and more finds where the reader goes on after it while it has the text.
void placeChunk(const ReadAhead& ahead, const Slot& slot, std::int64_t c) {
    ChunkResult& chunk = chunkResult(ahead, c);
    if (chunk.first >= ahead.total || chunk.count == 0) return;
    const std::int64_t wanted = chunk.count < ahead.total - chunk.first ? chunk.count : ahead.total - chunk.first;
    if (wanted < chunk.count) {
        noteAfter(ahead, chunk, slot, c, scanNumbers(slot.text, slot.text.begin, wanted, nullptr).after);
    }
    const std::int64_t stored = slot.stored < wanted ? slot.stored : wanted;
    copyIntoRows(ahead, chunk.first, slot.values, stored);
    if (stored == wanted) return;
    const std::int64_t index = chunk.first + stored;
    auto row = static_cast<std::int32_t>(index / ahead.columns);
    auto column = static_cast<std::int32_t>(index % ahead.columns);
    double* target = equationRow(ahead.rows, row);
    const auto place = [&ahead, &row, &column, &target](std::int64_t, double value) {
        target[column] = value;
        if (++column == ahead.columns && ++row < ahead.rows.count) {
            column = 0;
            target = equationRow(ahead.rows, row);
        }
    };
    scanNumbers(slot.text, slot.resume, wanted - stored, place);
}

// Each member takes the next free slot: places the values it holds from
// the wave before, then reads the chunk of this wave into it.
void waveTask(void* context, std::int32_t, std::int32_t) {
    auto& ahead = *static_cast<ReadAhead*>(context);
    for (;;) {
        const std::int32_t s = ahead.nextSlot.fetch_add(1, std::memory_order_relaxed);
        if (s >= ahead.wave) return;
        Slot& slot = ahead.slots[s];
        if (ahead.placing >= 0) placeChunk(ahead, slot, ahead.placing + s);
        if (ahead.reading >= 0) readChunk(ahead, slot, ahead.reading + s);
    }
}

void freeAll(ReadAhead& ahead) {
    if (ahead.slots != nullptr) {
        for (std::int64_t s = 0; s < ahead.wave; ++s) std::free(ahead.slots[s].values);
    }
    std::free(ahead.slots);
    std::free(ahead.chunks);
}

// What of the rest is worth reading ahead: all of it, or as much as the
// system's numbers take at most where that is less.
std::uint64_t worthReading(const ReadAhead& ahead) {
    const std::uint64_t length = ahead.size - ahead.start;
    const auto numbers = static_cast<std::uint64_t>(ahead.total);
    return numbers < length / plannedNumberBytes ? numbers * plannedNumberBytes : length;
}

// Where the rest of the file begins (at the first byte the reader has not
// used) and where it ends, for a system of ahead.total numbers; false when
// standard input is not a regular file, when the reader has met its end, or
// what is worth reading ahead is too short to be worth the threads.
bool findRest(ReadAhead& ahead, const InputReader& in, const ReadAheadSettings& settings) {
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    if (in.ended || !consoleInputFile(*in.console, size, position)) return false;
    const std::uint64_t buffered = in.end - in.begin;
    if (position < buffered || size < position) return false;
    ahead.console = in.console;
    ahead.start = position - buffered;
    ahead.held = in.buffer + in.begin;
    ahead.heldEnd = position;
    ahead.size = size;
    ahead.bufferBytes = settings.chunkBytes != 0 ? settings.chunkBytes : usualChunk;
    // As many bytes of values as of text: enough for numbers of eight bytes
    // with their separator; chunks of shorter ones convert the rest again.
    // No chunk places more than the system's numbers.
    ahead.valueRoom = static_cast<std::int64_t>(ahead.bufferBytes / sizeof(double));
    if (ahead.valueRoom > ahead.total) ahead.valueRoom = ahead.total;
    if (ahead.valueRoom == 0) ahead.valueRoom = 1;
    const std::uint64_t length = size - ahead.start;
    return length != 0 && (settings.chunkBytes != 0 || worthReading(ahead) >= usualThreshold);
}

// The team and the chunks of the rest: a member for each wave's worth of
// full chunks of the text worth reading, up to one for each processor (or
// as many as the settings ask), its slots, and a wave of one chunk for each
// slot. False when there is one member to read it.
bool planChunks(ReadAhead& ahead, const ReadAheadSettings& settings) {
    // A chunk's cut may move past its nominal place by up to a sixteenth of
    // the buffer, which the buffer holds beyond the step.
    const std::uint64_t longestStep = ahead.bufferBytes - ahead.bufferBytes / 16;
    if (settings.members > 0) {
        ahead.members = settings.members;
    } else {
        const std::uint64_t memberText = slotsPerMember * longestStep;
        const std::uint64_t worth = (worthReading(ahead) + memberText - 1) / memberText;
        const std::int32_t available = availableProcessors();
        ahead.members = worth < static_cast<std::uint64_t>(available) ? static_cast<std::int32_t>(worth) : available;
    }
    // Alone, a member reads no faster than the stream reader.
    if (ahead.members < 2 && settings.chunkBytes == 0) return false;
    ahead.wave = slotsPerMember * static_cast<std::int64_t>(ahead.members);
    const std::uint64_t length = ahead.size - ahead.start;
    std::int64_t chunkCount = static_cast<std::int64_t>((length + longestStep - 1) / longestStep);
    chunkCount = (chunkCount + ahead.wave - 1) / ahead.wave * ahead.wave;
    ahead.step = (length + static_cast<std::uint64_t>(chunkCount) - 1) / static_cast<std::uint64_t>(chunkCount);
    ahead.chunkCount = chunkCount;
    return true;
}

std::size_t slotValueBytes(const ReadAhead& ahead) {
    return static_cast<std::size_t>(ahead.valueRoom) * sizeof(double);
}

// The results two waves keep at once.
std::size_t resultsBytes(const ReadAhead& ahead) {
    return 2 * static_cast<std::size_t>(ahead.wave) * sizeof(ChunkResult);
}

// The slots, each its values and its text in one block, and the results of
// two waves; false when memory is short.
bool obtainBuffers(ReadAhead& ahead) {
    ahead.slots = static_cast<Slot*>(std::calloc(static_cast<std::size_t>(ahead.wave), sizeof(Slot)));
    const std::size_t results = 2 * static_cast<std::size_t>(ahead.wave);
    ahead.chunks = static_cast<ChunkResult*>(std::calloc(results, sizeof(ChunkResult)));
    bool ready = ahead.slots != nullptr && ahead.chunks != nullptr;
    const std::size_t valueBytes = slotValueBytes(ahead);
    for (std::int64_t s = 0; ready && s < ahead.wave; ++s) {
        void* const block = std::malloc(valueBytes + ahead.bufferBytes);
        ready = block != nullptr;
        if (!ready) break;
        ahead.slots[s].values = static_cast<double*>(block);
        ahead.slots[s].buffer = static_cast<char*>(block) + valueBytes;
    }
    return ready;
}

// One turn of the team: the values of the wave from placing on put into
// their places, and the wave from reading on read into the same slots
// (-1: none).
void runWave(WorkerTeam& team, ReadAhead& ahead, std::int64_t placing, std::int64_t reading) {
    ahead.placing = placing;
    ahead.reading = reading;
    ahead.nextSlot.store(0, std::memory_order_relaxed);
    runTeam(team, waveTask, &ahead, static_cast<std::int32_t>(ahead.wave));
    // The chunk of the last number placed is kept beyond its wave, whose
    // results the wave after next takes over.
    if (placing >= 0 && ahead.lastFilled >= placing && ahead.lastFilled < placing + ahead.wave) {
        ahead.lastPlaced = chunkResult(ahead, ahead.lastFilled);
    }
}

// Gives each chunk of the wave from first on the index of its first number,
// valid counting the numbers before it; after the first chunk that stopped
// nothing counts. Returns whether one stopped.
//
// Two chunks each found their cut at the first whitespace after the same
// nominal offset; their texts join only where both found it. Where they
// did not, the file changed between the two reads, and the text of the
// later one would skip or repeat bytes: it counts for nothing, and the
// stream reader goes on from the last number before it.
bool numberChunks(ReadAhead& ahead, std::int64_t first, std::int64_t& valid) {
    bool stopped = false;
    for (std::int64_t c = first; c < first + ahead.wave; ++c) {
        ChunkResult& chunk = chunkResult(ahead, c);
        if (stopped) {
            chunk.count = 0;
            chunk.first = ahead.total;
            continue;
        }
        if (c > 0 && chunk.begin != chunkResult(ahead, c - 1).cut) {
            chunk.count = 0;
            chunk.stopped = true;
        }
        chunk.first = valid;
        if (chunk.count > 0 && valid < ahead.total) ahead.lastFilled = c;
        valid += chunk.count;
        stopped = chunk.stopped;
    }
    return stopped;
}

// Reads the rest wave by wave until the system is whole or a chunk stops,
// and returns how many numbers, from the first, are all valid. A wave's
// values are placed in the turn that reads the next one, and the last
// wave's in a turn of their own.
std::int64_t readWaves(ReadAhead& ahead) {
    WorkerTeam team;
    startTeam(team, ahead.members);
    std::int64_t valid = 0;
    bool stopped = false;
    std::int64_t lastWave = -1;
    for (std::int64_t w = 0; w < ahead.chunkCount && !stopped && valid < ahead.total; w += ahead.wave) {
        runWave(team, ahead, lastWave, w);
        stopped = numberChunks(ahead, w, valid);
        lastWave = w;
    }
    runWave(team, ahead, lastWave, -1);
    stopTeam(team);
    return valid;
}

// The read-ahead of a system of n unknowns from where the reader stands:
// false when it will not read ahead.
bool planReadAhead(ReadAhead& ahead, const InputReader& in, std::int32_t n, const ReadAheadSettings& settings) {
    ahead.columns = n + 1;
    ahead.total = static_cast<std::int64_t>(n) * ahead.columns;
    return n > 0 && findRest(ahead, in, settings) && planChunks(ahead, settings);
}

}  // namespace

std::size_t readAheadBytes(const InputReader& in, std::int32_t n, const ReadAheadSettings& settings) {
    ReadAhead ahead;
    if (!planReadAhead(ahead, in, n, settings)) return 0;
    const auto wave = static_cast<std::size_t>(ahead.wave);
    return wave * (sizeof(Slot) + slotValueBytes(ahead) + ahead.bufferBytes) + resultsBytes(ahead) +
           teamBytes(ahead.members);
}

std::int32_t readAheadMembers(const InputReader& in, std::int32_t n, const ReadAheadSettings& settings) {
    ReadAhead ahead;
    return planReadAhead(ahead, in, n, settings) ? ahead.members : 0;
}

std::int64_t readNumbersAhead(InputReader& in, const EquationRows& rows, const ReadAheadSettings& settings) {
    ReadAhead ahead;
    ahead.rows = rows;
    if (!planReadAhead(ahead, in, rows.count, settings)) return 0;
    if (!obtainBuffers(ahead)) {
        freeAll(ahead);
        return 0;
    }
    const std::int64_t valid = readWaves(ahead);
    const std::int64_t placed = valid < ahead.total ? valid : ahead.total;
    // The reader goes on just after the last number placed, from the byte
    // there as the read-ahead saw it: what it reads next continues the
    // bytes the read-ahead read, even where the file has changed since.
    bool resumed = false;
    if (placed > 0) {
        const ChunkResult& last = ahead.lastPlaced;
        resumed = resumeReader(in, last.after, last.endsInput ? nullptr : &last.afterByte);
    }
    freeAll(ahead);
    return resumed ? placed : 0;
}
