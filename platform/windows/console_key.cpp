// The key wait at the console's keyboard: its input mode, the key record.

#include "platform/windows/console_key.h"

#include <windows.h>

namespace {

// What the console control handler needs to put the input mode back. Set
// before the handler is installed and cleared after it is removed.
HANDLE keyboard = INVALID_HANDLE_VALUE;
DWORD savedMode = 0;

// The hint shown during the wait, which the control handler takes away
// too; hintShown says whether it is on the screen now. Set and cleared as
// the two above.
const KeyWaitHint* waitHint = nullptr;
volatile LONG hintShown = 0;

void showHint() {
    if (waitHint == nullptr) return;
    waitHint->show();
    InterlockedExchange(&hintShown, 1);
}

// Once only, whichever thread comes first: the wait's or the handler's.
void removeHint() {
    if (waitHint != nullptr && InterlockedExchange(&hintShown, 0) == 1) waitHint->remove();
}

// Runs on a thread of its own when Ctrl+Break, closing the window, logoff or
// shutdown ends the process during the wait: the console may outlive us (the
// shell that started us reads from it next), so it gets its mode back. The
// handlers after this one, the default one last, still end the process.
BOOL WINAPI restoreMode(DWORD) {
    removeHint();
    if (keyboard != INVALID_HANDLE_VALUE) SetConsoleMode(keyboard, savedMode);
    return FALSE;
}

// Keys that change or lock what other keys mean but are no key press of
// their own: holding Shift or tapping Caps Lock does not end the wait.
bool isModifier(WORD virtualKey) {
    switch (virtualKey) {
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return true;
    default:
        return false;
    }
}

bool isKeyPress(const INPUT_RECORD& record) {
    if (record.EventType != KEY_EVENT) return false;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    return key.bKeyDown && !isModifier(key.wVirtualKeyCode);
}

}  // namespace

void waitForConsoleKey(const KeyWaitHint* hint) {
    // CONIN$ is the console's keyboard whatever standard input is.
    const HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (!GetConsoleMode(input, &mode)) {
        CloseHandle(input);
        return;
    }
    savedMode = mode;
    keyboard = input;
    waitHint = hint;
    SetConsoleCtrlHandler(restoreMode, TRUE);

    // Key by key, no echo, and Ctrl+C is a key like any other. Without
    // virtual terminal input every key is one record, not an escape sequence.
    const DWORD raw = mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT |
                                                 ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (SetConsoleMode(input, raw)) {
        // What was typed ahead (an extra Enter after the last number) must
        // not end the wait before the results have been read.
        FlushConsoleInputBuffer(input);
        showHint();
        for (;;) {
            INPUT_RECORD record;
            DWORD count = 0;
            if (!ReadConsoleInputW(input, &record, 1, &count) || count == 0) break;
            if (isKeyPress(record)) break;
        }
        removeHint();
        // The key's release and anything else it sent are not left over for
        // whoever reads the console next.
        FlushConsoleInputBuffer(input);
        SetConsoleMode(input, mode);
    }

    SetConsoleCtrlHandler(restoreMode, FALSE);
    waitHint = nullptr;
    keyboard = INVALID_HANDLE_VALUE;
    CloseHandle(input);
}
