#pragma once

#include "platform/key_wait_hint.h"

// Waits for one key press on the console keyboard (CONIN$), not on standard
// input, without echo and without waiting for Enter. Input typed ahead is
// discarded first; key releases, modifier and lock keys on their own, and
// mouse, focus and window events do not count. The console input mode is
// restored exactly, also when the console ends the process during the wait.
// Returns at once when the process has no console input. A hint, if given,
// is shown once the console is in the wait's mode and removed when the key
// has come, and also when the console ends the process during the wait.
void waitForConsoleKey(const KeyWaitHint* hint = nullptr);
