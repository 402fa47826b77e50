#pragma once

// The methods the Windows platform table is made of, each defined in the
// file of its part: console.cpp, memory_left.cpp, system_platform.cpp.

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

ConsoleTraits windowsOpenConsole(void* state);
std::size_t windowsReadInput(void* state, char* buffer, std::size_t capacity);
bool windowsWriteOutput(void* state, const char* bytes, std::size_t size);
bool windowsClearScreen(void* state);
void windowsWaitForKey(void* state, const char* hint);
void windowsReportWriteError(void* state);
bool windowsInputFile(void* state, std::uint64_t& size, std::uint64_t& position);
std::size_t windowsReadInputAt(void* state, std::uint64_t offset, char* buffer, std::size_t capacity);
bool windowsSeekInput(void* state, std::uint64_t offset);
void windowsDropTypedAhead(void* state);
bool windowsAvailableMemory(void* state, std::uint64_t& bytes);
