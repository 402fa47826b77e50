// The table of the POSIX console's system calls, the system's own in it.

#include "platform/posix/system_calls.h"

#include <termios.h>
#include <unistd.h>

const SystemCalls systemCallsOfTheSystem{::read, ::write, ::pread, ::poll, ::lseek, ::tcflush};

SystemCalls systemCalls{::read, ::write, ::pread, ::poll, ::lseek, ::tcflush};
