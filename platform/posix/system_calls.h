#pragma once

// The system calls of the POSIX console, in a table that tests may change:
// a test puts its own read or write in, to have the console meet EINTR,
// EAGAIN, a short write or EPIPE in-process, and puts the system's back.

#include <cstddef>
#include <poll.h>
#include <sys/types.h>

struct SystemCalls {
    ssize_t (*read)(int fd, void* buffer, std::size_t count);
    ssize_t (*write)(int fd, const void* buffer, std::size_t count);
    ssize_t (*pread)(int fd, void* buffer, std::size_t count, off_t offset);
    int (*poll)(pollfd* fds, nfds_t count, int timeout);
    off_t (*lseek)(int fd, off_t offset, int whence);
    int (*tcflush)(int fd, int queue);
};

// The system's own calls.
extern const SystemCalls systemCallsOfTheSystem;

// The calls the console makes: the system's, unless a test has put others in.
extern SystemCalls systemCalls;
