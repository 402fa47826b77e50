#pragma once

#include <cstdarg>
#include <cstddef>

// printf-style formatting of one text into a buffer, as vsnprintf does it:
// at most size-1 bytes and a terminating zero are stored, and the length of
// the whole text is returned (negative on an error). Every platform gives the
// same bytes as the GNU C library, the sign of a NaN included.
int formatText(char* buffer, std::size_t size, const char* format, std::va_list args);
