#pragma once

#include "input/equation_rows.h"
#include "input/input_reader.h"

#include <cstddef>
#include <cstdint>

// Reading the numbers of a system that standard input holds as a regular
// file on several processors at once. The rest of the file (from the first
// byte the reader has not used) is cut into chunks at whitespace, and each
// chunk is read and scanned once: the team converts its numbers while it
// counts the valid ones, the counts give each chunk the index of its first
// number, and the team copies the values into their places. Only the
// numbers up to the first invalid or missing one are kept: that one, and so
// what the dialogue says about it, is left for readNumber to find, exactly
// where it would have found it.

// How the read-ahead runs, for callers that choose (the tests put many cuts
// into small files); the program passes none. No setting changes what is
// read, only how.
struct ReadAheadSettings {
    // Bytes of text in a chunk; 0: the usual chunks, and no read-ahead of a
    // short file. A chunk keeps the values of up to chunkBytes / 8 of its
    // numbers; one with more (numbers shorter than eight bytes) converts the
    // rest a second time.
    std::size_t chunkBytes = 0;
    // 0: as many as the text worth reading ahead keeps busy (a wave of full
    // chunks each), up to one for each available processor.
    std::int32_t members = 0;
};

// Reads ahead into rows (n = rows.count rows of n+1 numbers, number i of
// the system in row i / (n+1)) the numbers from the first up to the first invalid or
// missing one, at most n(n+1), and returns how many it placed. The reader
// then goes on just after the last of them, as readNumber would have left
// it. Returns 0, leaving the reader as it was, when standard input is not a
// regular file, when what is worth reading ahead is too short to be worth
// the threads or there is one processor to read it, when memory is short or
// when the text cannot be cut soundly (a number far longer than a chunk).
// What is worth reading ahead is the rest of the file, or as much text as
// n(n+1) numbers of a usual length take where that is less: a small system
// in a long file (followed by whitespace, other text or a sparse tail) is
// left to the stream reader.
//
// A file may change while it is read (shrink, grow, be rewritten). What is
// placed, and what the reader goes on to read, is then still the file read
// as the stream reader reads it, in pieces: each chunk's text as the file
// held it when the chunk was read, each joining the one before it where
// both found their cut (no byte skipped or taken twice), none past a read
// that came back short or past the end the file had then. Where a chunk
// fails one of these the read-ahead stops before it, and the reader goes
// on from the first number not placed, after the byte that ended the last
// one as the read-ahead saw it. The members read the chunks of a wave at
// once, in no set order, so a file rewritten meanwhile may be met in
// pieces of its old and its new content, each as it was when read.
std::int64_t readNumbersAhead(InputReader& in, const EquationRows& rows, const ReadAheadSettings& settings = {});

// The most memory readNumbersAhead holds while it reads a system of n
// unknowns from where the reader stands now, its team's threads included:
// its buffers grow with the members, which the system's numbers bound, and
// not with the length of the file; 0 when it will not read ahead at all.
std::size_t readAheadBytes(const InputReader& in, std::int32_t n, const ReadAheadSettings& settings = {});

// The members readNumbersAhead reads that system with; 0 when it will not
// read ahead.
std::int32_t readAheadMembers(const InputReader& in, std::int32_t n, const ReadAheadSettings& settings = {});
