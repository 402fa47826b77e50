#pragma once

// A block of the heap that frees itself: malloc's, so that a refused
// allocation is a null block rather than an exception.

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

template <typename T>
using HeapBlock = std::unique_ptr<T[], FreeBlock>;

// count elements' room, not constructed; a null block when it cannot be had.
template <typename T>
HeapBlock<T> allocateBlock(std::size_t count) {
    return HeapBlock<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}
