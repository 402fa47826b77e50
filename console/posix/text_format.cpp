#include "text_format.h"

#include <cstdio>

int formatText(char* buffer, std::size_t size, const char* format, std::va_list args) {
    return std::vsnprintf(buffer, size, format, args);
}
