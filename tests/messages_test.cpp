// The dialogue's texts: their GBK bytes are the readable texts' own, and
// their formats fit the writer's buffer.

#include "app/messages.h"

#include "tests/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Messages, GbkBytesAreTheReadableTextInGbk) {
    SKIP_WITHOUT_CONVERTER();
    for (int i = 0; i < messageCount; ++i) {
        const MessageText& text = messageTexts[i];
        EXPECT_EQ(std::string(text.gbk), toGbk(text.utf8)) << "message " << i << ": " << text.utf8;
    }
}

#ifndef _WIN32
TEST(Messages, GbkBytesAreAlsoTheGb2312Bytes) {
    SKIP_WITHOUT_CONVERTER();
    // A GB2312 terminal is given the GBK bytes as they are; that is right
    // only while every text stays within GB2312.
    for (int i = 0; i < messageCount; ++i) {
        const MessageText& text = messageTexts[i];
        EXPECT_EQ(std::string(text.gbk), fromUtf8(text.utf8, "GB2312")) << "message " << i << ": " << text.utf8;
    }
}
#endif

TEST(Messages, KnownTextsHaveTheirExactBytes) {
    // A few texts spelled out byte by byte, independent of any converter.
    EXPECT_STREQ(messageText(Message::NoSolution, TextEncoding::Gbk), "\xce\xde\xbd\xe2");
    EXPECT_STREQ(messageText(Message::ZeroLastPivot, TextEncoding::Gbk), "\xb4\xed\xce\xf3");
    EXPECT_STREQ(messageText(Message::CountPrompt, TextEncoding::Gbk), "\xce\xb4\xd6\xaa\xca\xfd\xb8\xf6\xca\xfd\xa3\xba");
    EXPECT_STREQ(messageText(Message::Separator, TextEncoding::Utf8), "\n---------------------------\n");
}

}  // namespace
