// The text of a refused number as it is shown again: as typed where the
// output's encoding has its characters, in the other encoding where both
// have them, "?" where not, controls made harmless, cut after 32
// characters; and as the reader keeps it from its input.

#include "input/input_reader.h"
#include "input/typed_text.h"
#include "tests/gbk.h"
#include "tests/memory_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TypedText typed(const std::string& bytes, bool cut = false) {
    TypedText text;
    keepTyped(text, bytes.data(), bytes.size());
    text.cut = text.cut || cut;
    return text;
}

// What showTypedText makes of the text, with "…" after it when it says the
// text goes on.
std::string shown(const TypedText& text, TextEncoding output) {
    char bytes[shownTextLongest];
    bool goesOn = false;
    const std::size_t size = showTypedText(text, output, bytes, goesOn);
    EXPECT_LE(size, shownTextLongest);
    return std::string(bytes, size) + (goesOn ? "…" : "");
}

struct Case {
    const char* name;
    std::string typed;
    std::string inUtf8;  // as UTF-8 output shows it
    std::string inGbk;   // as GBK output shows it (bytes)
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TypedTextShown : public testing::TestWithParam<Case> {};

TEST_P(TypedTextShown, InEitherEncoding) {
    EXPECT_EQ(shown(typed(GetParam().typed), TextEncoding::Utf8), GetParam().inUtf8);
    EXPECT_EQ(shown(typed(GetParam().typed), TextEncoding::Gbk), GetParam().inGbk);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypedTextShown,
    testing::Values(
        Case{"ascii", "1,5", "1,5", "1,5"},
        // Full-width forms and ideographic punctuation, typed in UTF-8 or in
        // GBK, shown in either.
        Case{"fullWidthInUtf8", "１，５", "１，５", "\xa3\xb1\xa3\xac\xa3\xb5"},
        Case{"fullWidthInGbk", "\xa3\xb1\xa3\xac\xa3\xb5", "１，５", "\xa3\xb1\xa3\xac\xa3\xb5"},
        Case{"fullStopAndSpaceInUtf8", "1。　", "1。　", "1\xa1\xa3\xa1\xa1"},
        Case{"fullStopAndSpaceInGbk", "1\xa1\xa3\xa1\xa1", "1。　", "1\xa1\xa3\xa1\xa1"},
        // GBK has the full-width dollar and tilde outside the run of the
        // other forms, and the run's two places for yuan and macron.
        Case{"outsideTheRun", "＄～￥￣", "＄～￥￣", "\xa1\xe7\xa1\xab\xa3\xa4\xa3\xfe"},
        // Any other character only in the encoding it came in.
        Case{"hanziInUtf8", "三", "三", "?"},
        Case{"hanziInGbk", "\xc8\xfd", "?", "\xc8\xfd"},
        Case{"hanziAndDigitsInGbk", "1\xc8\xfd" "2", "1?2", "1\xc8\xfd" "2"},
        // Controls and bytes that are no character.
        Case{"arrowKey", "\x1b[D", "^[[D", "^[[D"},
        Case{"deleteAndNul", std::string("\x7f\0", 2), "^?^@", "^?^@"},
        Case{"controlOfTheC1Set", "\xc2\x9b" "1", "?1", "?1"},
        Case{"strayBytes", "\x80\xff" "1", "??1", "??1"},
        // Not UTF-8, so a GBK character, which UTF-8 output cannot show.
        Case{"overlongUtf8", "\xc0\xae", "?", "\xc0\xae"},
        // 32 characters shown, then "…".
        Case{"thirtyTwo", std::string(32, 'x'), std::string(32, 'x'), std::string(32, 'x')},
        Case{"thirtyThree", std::string(33, 'x'), std::string(32, 'x') + "…", std::string(32, 'x') + "…"},
        Case{"thirtyThreeWide", [] {
                 std::string text;
                 for (int i = 0; i < 33; ++i) text += "８";
                 return text;
             }(),
             [] {
                 std::string text;
                 for (int i = 0; i < 32; ++i) text += "８";
                 return text + "…";
             }(),
             [] {
                 std::string text;
                 for (int i = 0; i < 32; ++i) text += "\xa3\xb8";
                 return text + "…";
             }()}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A text kept cut short goes on, even where its characters all fit; one cut
// inside its last UTF-8 character is still UTF-8.
TEST(TypedText, ACutTextGoesOn) {
    EXPECT_EQ(shown(typed("1,5", true), TextEncoding::Utf8), "1,5…");
    EXPECT_EQ(shown(typed("１，\xef\xbc", true), TextEncoding::Utf8), "１，…");
    TypedText full = typed(std::string(TypedText::room + 10, '7'));
    EXPECT_TRUE(full.cut);
    EXPECT_EQ(full.size, TypedText::room);
}

// The characters shown between the two encodings are the platform
// converter's, in both directions: every full-width form of ASCII and the
// ideographic space, comma and full stop.
TEST(TypedText, CharactersShownBetweenTheEncodingsAreTheConvertersOwn) {
    SKIP_WITHOUT_CONVERTER();
    std::vector<std::string> characters = {"　", "、", "。", "￥", "￣"};
    for (char32_t c = 0xFF01; c <= 0xFF5E; ++c) {
        characters.push_back(std::string{static_cast<char>(0xEF), static_cast<char>(0xBC + ((c - 0xFF00) >> 6)),
                                         static_cast<char>(0x80 | ((c - 0xFF00) & 0x3F))});
    }
    for (const std::string& utf8 : characters) {
        const std::string gbk = toGbk(utf8);
        EXPECT_EQ(shown(typed(utf8), TextEncoding::Gbk), gbk) << utf8;
        EXPECT_EQ(shown(typed(gbk), TextEncoding::Utf8), utf8) << utf8;
    }
}

// The reader keeps a refused number's text from its first byte to the
// whitespace after it, however the input arrives in reads; a valid number
// before it, and what follows the whitespace, are not part of it.
TEST(TypedText, TheReaderKeepsTheRefusedNumberAsItStands) {
    const struct {
        std::string input;
        std::string refused;
        bool cut;
    } cases[] = {
        {"2 1,5 3", "1,5", false},
        {"--5\n", "--5", false},
        {"1e+ 5", "1e+", false},
        {"7 1e", "1e", false},
        {"0x10\t1", "0x10", false},
        {"3 " + std::string(300, 'z') + " 4", std::string(TypedText::room, 'z'), true},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20}) {
            std::vector<std::string> chunks;
            for (std::size_t at = 0; at < c.input.size(); at += piece) chunks.push_back(c.input.substr(at, piece));
            MemoryReader reader(chunks);
            ASSERT_TRUE(reader.opened);
            double value = 0.0;
            NumberStatus status;
            while ((status = readNumber(reader.in, value)) == NumberStatus::Ok) {
            }
            ASSERT_EQ(status, NumberStatus::Invalid) << c.input;
            EXPECT_EQ(std::string(reader.in.refused.bytes, reader.in.refused.size), c.refused)
                << c.input << " in pieces of " << piece;
            EXPECT_EQ(reader.in.refused.cut, c.cut) << c.input;
        }
    }
}

}  // namespace
