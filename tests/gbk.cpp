// The GBK bytes of a UTF-8 text by the platform's own converter.

#include "tests/gbk.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#ifdef _WIN32
// Windows' own code page 936 is the reference there.
std::string toGbk(const std::string& utf8) {
    const int size = static_cast<int>(utf8.size());
    // One UTF-16 unit per input byte is room enough: four bytes of UTF-8 become two units, and
    // shorter sequences one.
    std::wstring wide(utf8.size(), L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), size);
    EXPECT_GT(units, 0) << utf8;
    std::string out(utf8.size() * 2, '\0');
    BOOL lossy = FALSE;
    const int bytes = WideCharToMultiByte(936, 0, wide.data(), units, out.data(), static_cast<int>(out.size()), nullptr, &lossy);
    EXPECT_GT(bytes, 0) << utf8;
    EXPECT_FALSE(lossy) << utf8;
    // The expectations above record a failure without returning, so a conversion that failed comes
    // out as an empty string.
    out.resize(bytes > 0 ? static_cast<std::size_t>(bytes) : 0);
    return out;
}
#else
std::string toGbk(const std::string& utf8) { return fromUtf8(utf8, "GBK"); }

std::string fromUtf8(const std::string& utf8, const char* charset) {
    iconv_t convert = iconv_open(charset, "UTF-8");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
    // Room for two output bytes per input byte; a charset that needs more makes iconv fail and the
    // expectation with it.
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(convert, &in, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << utf8;
    iconv_close(convert);
    // Cuts the unfilled end: "中" is 3 bytes, gets 6 of room and leaves 4 in GBK, so 2 stay.
    out.resize(out.size() - outLeft);
    return out;
}
#endif
