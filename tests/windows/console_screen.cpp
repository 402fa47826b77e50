// Test-only helper for the console window test (console_window_test.sh):
// started in a console window of Wine's own, it names the window, runs a
// command line in that console and, while the command runs, copies the
// console's screen buffer to a file every few tenths of a second, so that
// the test reads what the window shows as text. When the command has ended
// it writes the command's exit code to a second file.
// Usage: nalvex_console_screen.exe TITLE SCREEN-FILE EXIT-FILE COMMAND-LINE
//
// The screen file holds every row of the buffer, trailing blanks cut, one
// UTF-8 line each. It is written under another name and renamed into place,
// so a reader never sees half a screen.

#include <windows.h>

#include <string>

namespace {

std::string utf8(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, bytes.data(), size, nullptr, nullptr);
    return bytes;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
    const std::wstring partial = path + L".partial";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
                      written == bytes.size();
    CloseHandle(file);
    return done && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

void copyScreen(HANDLE screen, const std::wstring& path) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(screen, &info)) return;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    std::string text;
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD got = 0;
        if (!ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got)) return;
        int length = static_cast<int>(got);
        while (length > 0 && row[static_cast<std::size_t>(length) - 1] == L' ') --length;
        text += utf8(row.data(), length);
        text += '\n';
    }
    writeFile(path, text);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 5) return 2;
    SetConsoleTitleW(argv[1]);
    const std::wstring screenFile = argv[2];
    const std::wstring exitFile = argv[3];
    std::wstring commandLine = argv[4];
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) return 3;
    // The command shares this console, and with it the window's keyboard.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return 4;
    }
    CloseHandle(process.hThread);
    do {
        copyScreen(screen, screenFile);
    } while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT);
    copyScreen(screen, screenFile);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.hProcess, &code)) return 5;
    CloseHandle(process.hProcess);
    return writeFile(exitFile, std::to_string(code) + "\n") ? 0 : 6;
}
