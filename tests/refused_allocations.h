#pragma once

#include <cstddef>

// The test program's calls to malloc and realloc go through here (it is
// linked with --wrap=malloc,--wrap=realloc), so a test can make allocations
// of the code under test fail. While a RefusedAllocations lives, the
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
