#include "console/file_reader.h"

#include "console/byte_classes.h"
#include "console/number_parser.h"
#include "console/plain_windows.h"
#include "workers/processors.h"
#include "workers/shares.h"
#include "workers/worker_team.h"

#include <cstdlib>
#include <limits>

namespace {

// Each member reads one chunk at a time into a buffer of this size, so the
// memory taken stays at a mebibyte per member whatever the file's size.
constexpr std::size_t usualChunk = std::size_t{1} << 20;
// Below this much text one processor reads as fast as a team can start.
constexpr std::uint64_t usualThreshold = std::uint64_t{4} << 20;

struct ChunkResult {
    std::int64_t count = 0;   // valid numbers, up to the first invalid one
    bool stopped = false;     // an invalid number, or a cut that cannot be made
    std::int64_t first = 0;   // index of its first number in the whole system
};

// The text of one chunk, in its buffer: [begin, end) holds whole values.
struct ChunkText {
    const char* begin = nullptr;
    const char* end = nullptr;
    const char* readable = nullptr;  // the end of the bytes read, at or after end
    bool inputEnds = false;  // end is the end of the file
    bool sound = false;      // false: the cut could not be made
};

struct ReadAhead {
    Console* console = nullptr;
    std::uint64_t start = 0;       // file offset of the first byte to read
    std::uint64_t size = 0;        // file size
    std::uint64_t step = 0;        // nominal distance between cuts
    std::size_t bufferBytes = 0;
    std::int32_t members = 0;      // of the team
    std::int64_t wave = 0;         // chunks the team reads at a time
    char** buffers = nullptr;      // one per member
    ChunkResult* chunks = nullptr;
    std::int64_t chunkCount = 0;
    std::int64_t waveFirst = 0;
    bool converting = false;
    double* const* rows = nullptr;
    std::int32_t columns = 0;      // n + 1
    std::int64_t total = 0;        // numbers the system has
};

// Reads chunk c into buffer and finds its text. A cut lies at the first
// whitespace byte at or after the nominal one; the chunk runs from its own
// cut to the next one, which it takes along, so that a number just before
// it is seen to end there. The first chunk starts where the reader stands,
// which is where a value may begin.
ChunkText loadChunk(const ReadAhead& a, std::int64_t c, char* buffer) {
    ChunkText text;
    const std::uint64_t from = a.start + static_cast<std::uint64_t>(c) * a.step;
    std::uint64_t want = a.size - from;
    if (want > a.bufferBytes) want = a.bufferBytes;
    std::size_t got = 0;
    while (got < want) {
        const std::size_t piece = consoleReadAt(*a.console, from + got, buffer + got, want - got);
        if (piece == 0) return text;  // the file shrank or cannot be read: not sound
        got += piece;
    }
    const char* const last = buffer + got;
    const char* begin = buffer;
    if (c != 0) {
        while (begin != last && !isNumberSpace(*begin)) ++begin;
        if (begin == last) return text;
    }
    if (from + a.step >= a.size) {
        text.end = last;
        text.inputEnds = true;
    } else {
        const char* cut = buffer + a.step;
        while (cut != last && !isNumberSpace(*cut)) ++cut;
        if (cut == last) return text;
        text.end = cut + 1;
    }
    text.begin = begin;
    text.readable = last;
    text.sound = true;
    return text;
}

// What scanning a chunk does with each valid number.
struct Sink {
    double* const* rows = nullptr;  // null: only count
    std::int32_t columns = 0;
    std::int64_t first = 0;         // index of the chunk's first number
    std::int64_t limit = 0;         // numbers with an index from here on are not stored
    std::int64_t stopAt = -1;       // the chunk's number after which scanning ends, -1 for none
};

struct Scanned {
    std::int64_t count = 0;
    bool stopped = false;
    const char* after = nullptr;  // the byte after the last number taken
};

// Where the numbers of a chunk go: index by index into the rows, from the
// chunk's first, up to the system's last.
struct Placer {
    double* const* rows = nullptr;
    std::int32_t columns = 0;
    std::int64_t index = 0;
    std::int64_t limit = 0;
    std::int32_t row = 0;
    std::int32_t column = 0;

    explicit Placer(const Sink& sink) : rows(sink.rows), columns(sink.columns), index(sink.first), limit(sink.limit) {
        if (rows != nullptr && index < limit) {
            row = static_cast<std::int32_t>(index / columns);
            column = static_cast<std::int32_t>(index % columns);
        }
    }
    void place(double value) {
        if (index++ >= limit) return;
        rows[row][column] = value;
        if (++column == columns) {
            column = 0;
            ++row;
        }
    }
};

// Reads the chunk's values as readNumber reads them one after another.
Scanned scanChunk(const ChunkText& text, const Sink& sink) {
    Scanned result;
    const char* p = text.begin;
    const char* const end = text.end;
    Placer placer(sink);
    for (;;) {
        // Whole windows inside the text (and their reach inside the
        // buffer): the plain numbers of each at once.
        constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
        const std::int64_t left = sink.stopAt >= 0 ? sink.stopAt + 1 - result.count : most;
        const auto wanted = static_cast<std::int32_t>(left < most ? left : most);
        const auto place = [&placer](std::int32_t, double value) { placer.place(value); };
        const PlainWindowsScan plain = sink.rows != nullptr ? scanPlainWindows(p, end, text.readable, wanted, place)
                                                            : scanPlainWindows(p, end, text.readable, wanted, nullptr);
        p = plain.next;
        if (plain.count > 0) {
            result.count += plain.count;
            result.after = plain.after;
            if (result.count == sink.stopAt + 1) return result;
        }
        while (p != end && isNumberSpace(*p)) ++p;
        if (p == end) break;
        double value = 0.0;
        std::size_t length = 0;
        if (readBufferedNumber(p, end, value, length)) {
            p += length;
        } else {
            NumberScanner scanner;
            startNumber(scanner);
            p += scanNumberPiece(scanner, p, end);
            if (!numberEnded(scanner) && !text.inputEnds) {
                result.stopped = true;  // cannot happen: the chunk ends in whitespace
                break;
            }
            if (!finishNumber(scanner, value)) {
                result.stopped = true;
                break;
            }
        }
        if (sink.rows != nullptr) placer.place(value);
        result.after = p;
        if (++result.count == sink.stopAt + 1) break;
    }
    return result;
}

void waveTask(void* context, std::int32_t member, std::int32_t members) {
    auto& a = *static_cast<ReadAhead*>(context);
    std::int32_t first = 0;
    std::int32_t last = 0;
    shareOf(static_cast<std::int32_t>(a.wave), member, members, first, last);
    for (std::int32_t i = first; i < last; ++i) {
        const std::int64_t c = a.waveFirst + i;
        ChunkResult& chunk = a.chunks[c];
        if (a.converting && (chunk.first >= a.total || chunk.count == 0)) continue;
        const ChunkText text = loadChunk(a, c, a.buffers[member]);
        if (!text.sound) {
            chunk.count = 0;
            chunk.stopped = true;
            continue;
        }
        Sink sink;
        if (a.converting) {
            sink.rows = a.rows;
            sink.columns = a.columns;
            sink.first = chunk.first;
            sink.limit = a.total;
            scanChunk(text, sink);
        } else {
            const Scanned scanned = scanChunk(text, sink);
            chunk.count = scanned.count;
            chunk.stopped = scanned.stopped;
        }
    }
}

void freeAll(ReadAhead& a) {
    if (a.buffers != nullptr) {
        for (std::int32_t m = 0; m < a.members; ++m) std::free(a.buffers[m]);
    }
    std::free(a.buffers);
    std::free(a.chunks);
}

// Where the rest of the file begins (at the first byte the reader has not
// used) and where it ends; false when standard input is not a regular file
// or the rest is too short to be worth the threads.
bool findRest(ReadAhead& a, const InputReader& in, const ReadAheadSettings& settings) {
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    if (!consoleInputFile(*in.console, size, position)) return false;
    const std::uint64_t buffered = in.end - in.begin;
    if (position < buffered || size < position) return false;
    a.console = in.console;
    a.start = position - buffered;
    a.size = size;
    a.bufferBytes = settings.chunkBytes != 0 ? settings.chunkBytes : usualChunk;
    const std::uint64_t length = size - a.start;
    return length != 0 && (settings.chunkBytes != 0 || length >= usualThreshold);
}

// The team and the chunks of the rest: a member for each processor, and
// every wave gives each of them two chunks, so the team shares it. False
// when there is one processor to read it.
bool planChunks(ReadAhead& a, const ReadAheadSettings& settings) {
    a.members = settings.members > 0 ? settings.members : availableProcessors();
    // Alone, the two passes below take longer than the stream reader's one.
    if (a.members < 2 && settings.chunkBytes == 0) return false;
    a.wave = 2 * static_cast<std::int64_t>(a.members);
    // A chunk's cut may move past its nominal place by up to a sixteenth of
    // the buffer, which the buffer holds beyond the step.
    const std::uint64_t length = a.size - a.start;
    const std::uint64_t longestStep = a.bufferBytes - a.bufferBytes / 16;
    std::int64_t chunkCount = static_cast<std::int64_t>((length + longestStep - 1) / longestStep);
    chunkCount = (chunkCount + a.wave - 1) / a.wave * a.wave;
    a.step = (length + static_cast<std::uint64_t>(chunkCount) - 1) / static_cast<std::uint64_t>(chunkCount);
    a.chunkCount = chunkCount;
    return true;
}

// A buffer for each member and a result for each chunk; false when memory
// is short.
bool obtainBuffers(ReadAhead& a) {
    a.buffers = static_cast<char**>(std::calloc(static_cast<std::size_t>(a.members), sizeof(char*)));
    a.chunks = static_cast<ChunkResult*>(std::calloc(static_cast<std::size_t>(a.chunkCount), sizeof(ChunkResult)));
    bool ready = a.buffers != nullptr && a.chunks != nullptr;
    for (std::int32_t m = 0; ready && m < a.members; ++m) {
        a.buffers[m] = static_cast<char*>(std::malloc(a.bufferBytes));
        ready = a.buffers[m] != nullptr;
    }
    return ready;
}

// The team reads the wave of chunks from first on: counting their valid
// numbers, or converting them into their places.
void runWave(WorkerTeam& team, ReadAhead& a, std::int64_t first, bool converting) {
    a.waveFirst = first;
    a.converting = converting;
    runTeam(team, waveTask, &a, static_cast<std::int32_t>(a.wave));
}

// Gives each chunk of the wave from first on the index of its first number,
// valid counting the numbers before it; after the first chunk that stopped
// nothing counts. Returns whether one stopped.
bool numberChunks(ReadAhead& a, std::int64_t first, std::int64_t& valid) {
    bool stopped = false;
    for (std::int64_t c = first; c < first + a.wave; ++c) {
        ChunkResult& chunk = a.chunks[c];
        if (stopped) {
            chunk.count = 0;
            chunk.first = a.total;
            continue;
        }
        chunk.first = valid;
        valid += chunk.count;
        stopped = chunk.stopped;
    }
    return stopped;
}

// Reads the rest wave by wave until the system is whole or a chunk stops,
// and returns how many numbers, from the first, are all valid.
std::int64_t readWaves(ReadAhead& a) {
    WorkerTeam team;
    startTeam(team, a.members);
    std::int64_t valid = 0;
    bool stopped = false;
    for (std::int64_t w = 0; w < a.chunkCount && !stopped && valid < a.total; w += a.wave) {
        runWave(team, a, w, false);
        stopped = numberChunks(a, w, valid);
        runWave(team, a, w, true);
    }
    stopTeam(team);
    return valid;
}

// The file offset just after the last number of the first `equations`
// equations, found again in its chunk; false when the chunk cannot be read
// again as it was.
bool findReaderOffset(const ReadAhead& a, std::int32_t equations, std::uint64_t& offset) {
    const std::int64_t lastNumber = static_cast<std::int64_t>(equations) * a.columns - 1;
    std::int64_t c = 0;
    while (a.chunks[c].first + a.chunks[c].count <= lastNumber) ++c;
    const ChunkText text = loadChunk(a, c, a.buffers[0]);
    if (!text.sound) return false;
    Sink sink;
    sink.stopAt = lastNumber - a.chunks[c].first;
    const Scanned scanned = scanChunk(text, sink);
    if (scanned.count != sink.stopAt + 1) return false;
    const auto inChunk = static_cast<std::uint64_t>(scanned.after - a.buffers[0]);
    offset = a.start + static_cast<std::uint64_t>(c) * a.step + inChunk;
    return true;
}

}  // namespace

std::int32_t readEquationsAhead(InputReader& in, double* const* rows, std::int32_t n,
                                const ReadAheadSettings& settings) {
    ReadAhead a;
    a.rows = rows;
    a.columns = n + 1;
    a.total = static_cast<std::int64_t>(n) * a.columns;
    if (!findRest(a, in, settings) || !planChunks(a, settings)) return 0;
    if (!obtainBuffers(a)) {
        freeAll(a);
        return 0;
    }
    const std::int64_t valid = readWaves(a);
    const auto equations = static_cast<std::int32_t>((valid < a.total ? valid : a.total) / a.columns);
    // The reader goes on just after the last number kept.
    std::uint64_t offset = 0;
    const bool placed = equations > 0 && findReaderOffset(a, equations, offset) && repositionReader(in, offset);
    freeAll(a);
    return placed ? equations : 0;
}
