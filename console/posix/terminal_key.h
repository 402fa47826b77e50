#pragma once

#include "console/key_wait_hint.h"

// Waits for one key press on the controlling terminal (/dev/tty), without
// echo and without waiting for Enter. Input typed ahead is discarded first,
// and the rest of a key that sends several bytes is discarded after it: after
// an ESC every byte that follows within 100 ms of the one before, so that an
// escape sequence split by a slow link is still taken whole. The terminal
// mode is restored exactly, also when a terminating signal arrives during the
// wait. A stop (SIGTSTP) during the wait restores the mode before the process
// stops; on SIGCONT the terminal goes back into the wait's mode (also after a
// SIGSTOP, during which the shell may have reset it) and the wait goes on.
// Returns at once when there is no controlling terminal. A hint, if given,
// is shown once the terminal is in the wait's mode and removed when the key
// has come, and also when a terminating signal arrives during the wait.
void waitForTerminalKey(const KeyWaitHint* hint = nullptr);
