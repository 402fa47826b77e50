#pragma once

// The system calls of the Windows console, in a table that tests may
// change: a test puts its own in, to have the console meet short writes, a
// closed pipe or a failed read in-process, and puts the system's back.

#include <windows.h>

struct SystemCalls {
    int (*read)(int fd, void* buffer, unsigned int count);         // the C runtime's _read
    int (*write)(int fd, const void* buffer, unsigned int count);  // the C runtime's _write
    BOOL(WINAPI* readFile)(HANDLE file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED at);
    BOOL(WINAPI* writeConsole)(HANDLE output, const VOID* text, DWORD units, LPDWORD written, LPVOID reserved);
    BOOL(WINAPI* setFilePointer)(HANDLE file, LARGE_INTEGER to, PLARGE_INTEGER at, DWORD from);
    BOOL(WINAPI* flushConsoleInput)(HANDLE input);
};

// The system's own calls.
extern const SystemCalls systemCallsOfTheSystem;

// The calls the console makes: the system's, unless a test has put others in.
extern SystemCalls systemCalls;
