#pragma once

#include <cstdarg>
#include <cstddef>

// printf-style formatting of one text into a buffer, as vsnprintf does it:
// at most size-1 bytes and a terminating zero are stored, and the length of
// the whole text is returned (negative on an error). Every platform gives the
// same bytes as the GNU C library, the sign of a NaN included, but for one
// rule in the program's own formats, whose directives are "%d" and "%.2f"
// alone: there "%.2f" writes every NaN as "-nan" (the bytes x86 gives the
// NaN of an invalid operation), whatever sign bit the processor gave it.
int formatText(char* buffer, std::size_t size, const char* format, std::va_list args);
