#pragma once

#include "platform/key_wait_hint.h"

// Waits for one key press on the controlling terminal (/dev/tty), without
// echo and without waiting for Enter. Input typed ahead is discarded first,
// and the rest of a key that sends several bytes is discarded after it: after
// an ESC every byte that follows within 100 ms of the one before, so that an
// escape sequence split by a slow link is still taken whole. The flags the
// wait changed are put back as they were, also when a terminating signal
// arrives during the wait; the rest of the mode is left as it is then, so
// that two instances waiting on one terminal leave it as the first found
// it. A stop (SIGTSTP) during the wait restores the mode before the process
// stops; on SIGCONT the terminal goes back into the wait's mode (also after a
// SIGSTOP, during which the shell may have reset it) and the wait goes on.
// The mode is changed only while the process group is the terminal's
// foreground: in the background the process first stops, as job control
// stops a background reader (SIGTTOU, or SIGTTIN where SIGTTOU is ignored),
// until it is brought to the front; where neither can stop it (both
// ignored, or an orphaned process group) it returns without a wait.
// Returns at once when there is no controlling terminal. A hint, if given,
// is shown once the terminal is in the wait's mode and removed when the key
// has come, and also when a terminating signal arrives during the wait.
void waitForTerminalKey(const KeyWaitHint* hint = nullptr);
