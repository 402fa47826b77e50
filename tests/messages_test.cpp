#include "messages.h"

#include "gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
