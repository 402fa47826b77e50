#include "console/file_reader.h"

#include "console/number_parser.h"
#include "console/plain_number.h"
#include "workers/processors.h"
#include "workers/shares.h"
#include "workers/worker_team.h"

#include <cstdlib>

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
    char** buffers = nullptr;      // one per member
    ChunkResult* chunks = nullptr;
    std::int64_t chunkCount = 0;
    std::int64_t waveFirst = 0;
    std::int64_t waveChunks = 0;
    bool converting = false;
    double* const* rows = nullptr;
    std::int32_t columns = 0;      // n + 1
    std::int64_t total = 0;        // numbers the system has
};

bool isSpace(char c) { return isNumberSpace(c); }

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
        while (begin != last && !isSpace(*begin)) ++begin;
        if (begin == last) return text;
    }
    if (from + a.step >= a.size) {
        text.end = last;
        text.inputEnds = true;
    } else {
        const char* cut = buffer + a.step;
        while (cut != last && !isSpace(*cut)) ++cut;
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
    constexpr std::int32_t most = static_cast<std::int32_t>(plainWindow / 2);
    PlainDigits found[most];
    for (;;) {
        // Whole windows inside the text (and their reach inside the
        // buffer): the plain numbers of each at once.
        while (static_cast<std::size_t>(end - p) >= plainWindow &&
               static_cast<std::size_t>(text.readable - p) >= plainWindowReach) {
            std::int32_t wanted = most;
            if (sink.stopAt >= 0 && sink.stopAt + 1 - result.count < wanted) {
                wanted = static_cast<std::int32_t>(sink.stopAt + 1 - result.count);
            }
            std::size_t taken = 0;
            const std::int32_t got = scanPlainNumbers(p, wanted, found, taken);
            if (sink.rows != nullptr) {
                for (std::int32_t i = 0; i < got; ++i) placer.place(plainDigitsValue(found[i]));
            }
            p += taken;
            if (got > 0) {
                result.count += got;
                result.after = p;
                if (result.count == sink.stopAt + 1) return result;
            } else if (taken < plainWindow) {
                break;  // something else begins here
            }
        }
        while (p != end && isSpace(*p)) ++p;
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
    shareOf(static_cast<std::int32_t>(a.waveChunks), member, members, first, last);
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

void freeAll(ReadAhead& a, std::int32_t buffers) {
    if (a.buffers != nullptr) {
        for (std::int32_t m = 0; m < buffers; ++m) std::free(a.buffers[m]);
    }
    std::free(a.buffers);
    std::free(a.chunks);
}

}  // namespace

std::int32_t readEquationsAhead(InputReader& in, double* const* rows, std::int32_t n,
                                const ReadAheadSettings& settings) {
    Console& console = *in.console;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    if (!consoleInputFile(console, size, position)) return 0;
    const std::uint64_t buffered = in.end - in.begin;
    if (position < buffered || size < position) return 0;
    ReadAhead a;
    a.console = &console;
    a.start = position - buffered;
    a.size = size;
    a.bufferBytes = settings.chunkBytes != 0 ? settings.chunkBytes : usualChunk;
    const std::uint64_t length = size - a.start;
    if (length == 0 || (settings.chunkBytes == 0 && length < usualThreshold)) return 0;
    a.rows = rows;
    a.columns = n + 1;
    a.total = static_cast<std::int64_t>(n) * a.columns;

    // A member for each processor; every wave gives each of them two
    // chunks, so the team shares it.
    const std::int32_t wanted = settings.members > 0 ? settings.members : availableProcessors();
    // Alone, the two passes below take longer than the stream reader's one.
    if (wanted < 2 && settings.chunkBytes == 0) return 0;
    const std::int64_t wave = 2 * static_cast<std::int64_t>(wanted);
    // A chunk's cut may move past its nominal place by up to a sixteenth of
    // the buffer, which the buffer holds beyond the step.
    const std::uint64_t longestStep = a.bufferBytes - a.bufferBytes / 16;
    std::int64_t chunkCount = static_cast<std::int64_t>((length + longestStep - 1) / longestStep);
    chunkCount = (chunkCount + wave - 1) / wave * wave;
    a.step = (length + static_cast<std::uint64_t>(chunkCount) - 1) / static_cast<std::uint64_t>(chunkCount);
    a.chunkCount = chunkCount;
    a.buffers = static_cast<char**>(std::calloc(static_cast<std::size_t>(wanted), sizeof(char*)));
    a.chunks = static_cast<ChunkResult*>(std::calloc(static_cast<std::size_t>(chunkCount), sizeof(ChunkResult)));
    bool ready = a.buffers != nullptr && a.chunks != nullptr;
    for (std::int32_t m = 0; ready && m < wanted; ++m) {
        a.buffers[m] = static_cast<char*>(std::malloc(a.bufferBytes));
        ready = a.buffers[m] != nullptr;
    }
    if (!ready) {
        freeAll(a, wanted);
        return 0;
    }

    WorkerTeam team;
    startTeam(team, wanted);
    std::int64_t valid = 0;  // numbers, from the first, that are all valid
    bool stopped = false;
    for (std::int64_t w = 0; w < chunkCount && !stopped && valid < a.total; w += wave) {
        a.waveFirst = w;
        a.waveChunks = wave;
        a.converting = false;
        runTeam(team, waveTask, &a, static_cast<std::int32_t>(wave));
        for (std::int64_t c = w; c < w + wave; ++c) {
            ChunkResult& chunk = a.chunks[c];
            if (stopped) {
                chunk.count = 0;  // after the first failure nothing counts
                chunk.first = a.total;
                continue;
            }
            chunk.first = valid;
            valid += chunk.count;
            stopped = chunk.stopped;
        }
        a.converting = true;
        runTeam(team, waveTask, &a, static_cast<std::int32_t>(wave));
    }
    stopTeam(team);

    const std::int64_t kept = valid < a.total ? valid : a.total;
    const auto equations = static_cast<std::int32_t>(kept / a.columns);
    bool placed = false;
    if (equations > 0) {
        // The reader goes on just after the last number kept: found again
        // in its chunk.
        const std::int64_t lastNumber = static_cast<std::int64_t>(equations) * a.columns - 1;
        std::int64_t c = 0;
        while (a.chunks[c].first + a.chunks[c].count <= lastNumber) ++c;
        const ChunkText text = loadChunk(a, c, a.buffers[0]);
        if (text.sound) {
            Sink sink;
            sink.stopAt = lastNumber - a.chunks[c].first;
            const Scanned scanned = scanChunk(text, sink);
            const std::uint64_t offset = a.start + static_cast<std::uint64_t>(c) * a.step +
                                         static_cast<std::uint64_t>(scanned.after - a.buffers[0]);
            if (scanned.count == sink.stopAt + 1 && consoleSeekInput(console, offset)) {
                in.begin = in.end = 0;
                in.ended = false;
                placed = true;
            }
        }
    }
    freeAll(a, wanted);
    return placed ? equations : 0;
}
