#pragma once

// What a platform's key wait shows while the key is awaited: show is called
// once the wait has begun (so never where there is no keyboard to wait
// for), remove when the key has come, leaving the screen as it was before
// show. remove is also called when the console ends the process during the
// wait, from a signal handler or a handler thread, so it must be safe
// there: a write of bytes made ready beforehand.
struct KeyWaitHint {
    void (*show)() = nullptr;
    void (*remove)() = nullptr;
};
