#pragma once

#include <cstddef>

// The test program's calls to malloc, calloc, realloc and free go through
// here (it is linked with --wrap for each), so a test can make allocations
// of the code under test fail (those of malloc and realloc), or count what
// they hold. While a RefusedAllocations lives, the
// allocations it matches are refused: all of them, or only the one with a
// given index among those it matches, counted from its start; with a size,
// only allocations of exactly that many bytes match.
//
// Keep the scope to the calls under test: the test's own allocations in
// it, other than through the C++ library's operator new, would be counted
// and refused too.
struct RefusedAllocations {
    static constexpr long every = -1;

    explicit RefusedAllocations(long index = every, std::size_t size = 0);
    ~RefusedAllocations();
    RefusedAllocations(const RefusedAllocations&) = delete;
    RefusedAllocations& operator=(const RefusedAllocations&) = delete;

    // Allocations matched and refused so far in this scope.
    long matched() const;
    long refused() const;
};

// While a CountedAllocations lives, the blocks obtained through malloc,
// calloc and realloc (by the code under test, and by any thread) are
// counted until they are freed: the bytes asked for that are held at once,
// and the most of that so far. Blocks obtained before it began are not
// counted, nor are they when freed. Up to a few thousand blocks are held
// at once; past that, overflowed() says the figures are not to be trusted.
// The same caveat as above: only the C library's calls made from the
// program's own code are seen, not those of the C++ library's operator new.
struct CountedAllocations {
    CountedAllocations();
    ~CountedAllocations();
    CountedAllocations(const CountedAllocations&) = delete;
    CountedAllocations& operator=(const CountedAllocations&) = delete;

    std::size_t held() const;
    std::size_t peak() const;
    long blocks() const;  // blocks obtained in this scope
    bool overflowed() const;
};
