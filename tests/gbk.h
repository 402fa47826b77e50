#pragma once

#include <string>

// The GBK bytes of a UTF-8 text, by the platform's own converter (iconv, or
// code page 936 on Windows): the reference the program's texts are checked
// against. A text it cannot convert fails the calling test.
std::string toGbk(const std::string& utf8);

#ifndef _WIN32
// The same by iconv into any character set it knows.
std::string fromUtf8(const std::string& utf8, const char* charset);
#endif

// A test whose expected bytes come from toGbk skips in a build whose C
// library has no GBK converter (the ARM64 cross build under the emulator);
// the texts are the same bytes in every build, so the other builds check them.
#ifdef NALVEX_NO_GBK_CONVERTER
#define SKIP_WITHOUT_CONVERTER() GTEST_SKIP() << "no GBK converter in this build's C library"
#else
#define SKIP_WITHOUT_CONVERTER() static_cast<void>(0)
#endif
