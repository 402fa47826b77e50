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
