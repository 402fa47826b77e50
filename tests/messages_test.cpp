#include "messages.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

std::string toGbk(const std::string& utf8) {
    iconv_t convert = iconv_open("GBK", "UTF-8");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* outp = out.data();
    std::size_t outLeft = out.size();
    EXPECT_NE(iconv(convert, &in, &inLeft, &outp, &outLeft), static_cast<std::size_t>(-1)) << utf8;
    iconv_close(convert);
    out.resize(out.size() - outLeft);
    return out;
}

TEST(Messages, GbkBytesAreTheReadableTextInGbk) {
    for (int i = 0; i < messageCount; ++i) {
        const MessageText& text = messageTexts[i];
        EXPECT_EQ(std::string(text.gbk), toGbk(text.utf8)) << "message " << i << ": " << text.utf8;
    }
}

TEST(Messages, KnownTextsHaveTheirExactBytes) {
    // A few texts spelled out byte by byte, independent of any converter.
    EXPECT_STREQ(messageText(Message::noSolution, TextEncoding::Gbk), "\xce\xde\xbd\xe2");
    EXPECT_STREQ(messageText(Message::zeroLastPivot, TextEncoding::Gbk), "\xb4\xed\xce\xf3");
    EXPECT_STREQ(messageText(Message::countPrompt, TextEncoding::Gbk), "\xce\xb4\xd6\xaa\xca\xfd\xb8\xf6\xca\xfd\xa3\xba");
    EXPECT_STREQ(messageText(Message::separator, TextEncoding::Utf8), "\n---------------------------\n");
}

}  // namespace
