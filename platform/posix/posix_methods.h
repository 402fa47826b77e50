#pragma once

// The methods the POSIX platform table is made of, each defined in the file
// of its part: console.cpp, memory_left.cpp, system_platform.cpp.

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

ConsoleTraits posixOpenConsole(void* state);
std::size_t posixReadInput(void* state, char* buffer, std::size_t capacity);
bool posixWriteOutput(void* state, const char* bytes, std::size_t size);
bool posixClearScreen(void* state);
void posixWaitForKey(void* state, const char* hint);
void posixReportWriteError(void* state);
bool posixInputFile(void* state, std::uint64_t& size, std::uint64_t& position);
std::size_t posixReadInputAt(void* state, std::uint64_t offset, char* buffer, std::size_t capacity);
bool posixSeekInput(void* state, std::uint64_t offset);
void posixDropTypedAhead(void* state);
bool posixAvailableMemory(void* state, std::uint64_t& bytes);
