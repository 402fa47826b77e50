#pragma once

// Waits for one key press on the controlling terminal (/dev/tty), without
// echo and without waiting for Enter. Input typed ahead is discarded first,
// and the rest of a key that sends several bytes is discarded after it. The
// terminal mode is restored exactly, also when a terminating signal arrives
// during the wait. Returns at once when there is no controlling terminal.
void waitForTerminalKey();
