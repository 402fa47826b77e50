// The table of the Windows console's system calls, the system's own in it.

#include "platform/windows/system_calls.h"

#include <io.h>

const SystemCalls systemCallsOfTheSystem{_read, _write, ReadFile, WriteConsoleW, SetFilePointerEx,
                                         FlushConsoleInputBuffer};

SystemCalls systemCalls{_read, _write, ReadFile, WriteConsoleW, SetFilePointerEx, FlushConsoleInputBuffer};
