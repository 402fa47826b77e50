// Numbers typed by a Chinese input method in full-width mode: the
// full-width digits, signs, point, exponent letters and the ideographic
// space read exactly as their ASCII forms, in UTF-8 and in GBK, however
// the input arrives in reads (a form split between two of them included);
// every other full-width character stays no part of a number.

#include "app/console_dialogue.h"
#include "input/full_width.h"
#include "input/input_reader.h"
#include "tests/dialogue_texts.h"
#include "tests/gbk.h"
#include "tests/memory_console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Read {
    std::vector<double> values;
    NumberStatus status = NumberStatus::Ok;
};

std::vector<std::string> pieces(const std::string& text, std::size_t size) {
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size(); at += size) chunks.push_back(text.substr(at, size));
    return chunks;
}

// Every number up to the first that is not Ok, one at a time.
Read readAll(const std::vector<std::string>& chunks) {
    MemoryReader reader(chunks);
    EXPECT_TRUE(reader.opened);
    Read read;
    double value = 0.0;
    while ((read.status = readNumber(reader.in, value)) == NumberStatus::Ok) read.values.push_back(value);
    return read;
}

void expectReadAs(const std::string& text, const std::string& ascii, const std::string& what) {
    const Read expected = readAll({ascii});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
        const Read read = readAll(pieces(text, piece));
        ASSERT_EQ(read.values.size(), expected.values.size()) << what << " in pieces of " << piece;
        EXPECT_EQ(read.status, expected.status) << what << " in pieces of " << piece;
        EXPECT_TRUE(expected.values.empty() ||
                    std::memcmp(read.values.data(), expected.values.data(), expected.values.size() * sizeof(double)) == 0)
            << what << " in pieces of " << piece;
    }
}

struct Case {
    const char* name;
    std::string fullWidth;  // in UTF-8
    std::string ascii;      // what it must read as
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FullWidthNumbers : public testing::TestWithParam<Case> {};

TEST_P(FullWidthNumbers, ReadAsTheirAsciiFormsInUtf8) {
    expectReadAs(GetParam().fullWidth, GetParam().ascii, "UTF-8");
}

TEST_P(FullWidthNumbers, ReadAsTheirAsciiFormsInGbk) {
    SKIP_WITHOUT_CONVERTER();
    expectReadAs(toGbk(GetParam().fullWidth), GetParam().ascii, "GBK");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FullWidthNumbers,
    testing::Values(Case{"digits", "１ ２ ３ ４ ５ ６ ７ ８ ９ ０\n", "1 2 3 4 5 6 7 8 9 0\n"},
                    Case{"ideographicSpaces", "１　１　３　１　－１　１", "1 1 3 1 -1 1"},
                    Case{"signsPointAndExponents", "－１．５ｅ＋３ ＋．２５Ｅ－２ ３．", "-1.5e+3 +.25E-2 3."},
                    Case{"mixedWithAscii", "1２ 3．4\t－5", "12 3.4\t-5"},
                    Case{"signOrPointBeginsTheNextNumber", "１－２ １．５．５", "1-2 1.5.5"},
                    Case{"aLongNumber", "０．" + [] {
                             std::string digits;
                             for (int i = 0; i < 3000; ++i) digits += "１";
                             return digits;
                         }() + "ｅ３０００",
                         "0." + std::string(3000, '1') + "e3000"},
                    // The other full-width characters are no part of a
                    // number: the same refusals as their ASCII forms.
                    Case{"fullWidthComma", "２ １，５", "2 1,5"},
                    Case{"ideographicFullStop", "１。", "1x"},
                    Case{"fullWidthLetter", "１ ｘ", "1 x"},
                    Case{"exponentWithoutDigits", "１ｅ　２", "1e 2"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// No other full-width character, in either encoding, stands for a number's
// character, and a form cut short by the end of the input is none.
TEST(FullWidthForms, OnlyTheNumbersCharactersAreForms) {
    const std::string numberCharacters = "0123456789+-.Ee";
    for (unsigned offset = 0x01; offset <= 0x5E; ++offset) {
        const std::string utf8 = {static_cast<char>(0xEF), static_cast<char>(0xBC + (offset >> 6)),
                                  static_cast<char>(0x80 | (offset & 0x3F))};
        const std::string gbk = {static_cast<char>(0xA3), static_cast<char>(0xA0 + offset)};
        const char ascii = static_cast<char>(0x20 + offset);
        const bool isForm = numberCharacters.find(ascii) != std::string::npos;
        for (const std::string& bytes : {utf8, gbk}) {
            const FullWidthForm form = fullWidthAt(bytes.data(), bytes.data() + bytes.size());
            EXPECT_EQ(form.ascii, isForm ? ascii : '\0') << "U+FF" << std::hex << offset;
            EXPECT_EQ(form.length, isForm ? bytes.size() : 0u) << "U+FF" << std::hex << offset;
        }
    }
    for (const std::string& space : {std::string("\xe3\x80\x80"), std::string("\xa1\xa1")}) {
        EXPECT_EQ(fullWidthAt(space.data(), space.data() + space.size()).ascii, ' ');
    }
    for (const std::string cut : {"\xef", "\xef\xbc", "\xe3", "\xe3\x80", "\xa3", "\xa1"}) {
        EXPECT_TRUE(fullWidthAt(cut.data(), cut.data() + cut.size()).cutShort) << cut.size();
        EXPECT_EQ(readAll({"1 " + cut}).status, NumberStatus::Invalid) << cut.size();
        EXPECT_EQ(readAll({"1" + cut}).values.size(), 0u) << cut.size();
    }
    // The ideographic full stop and comma, and bytes that begin no form.
    for (const std::string other : {"\xe3\x80\x82", "\xe3\x80\x81", "\xa1\xa3", "\xef\xbb\xbf", "\xe3\x81\x80"}) {
        EXPECT_EQ(fullWidthAt(other.data(), other.data() + other.size()).length, 0) << other;
    }
}

// The count too, and where it ends.
TEST(FullWidthForms, TheCountReadsAsItsAsciiForm) {
    const struct {
        std::string input;
        CountStatus status;
        std::int32_t value;
        bool endsAtSpace;
    } cases[] = {
        {"１２　", CountStatus::Value, 12, true},
        {"\xa3\xb1\xa3\xb2\xa1\xa1", CountStatus::Value, 12, true},
        {"＋３", CountStatus::Value, 3, true},
        {"－３", CountStatus::Negative, 0, false},
        {"２．５", CountStatus::Value, 2, false},
        {"２，", CountStatus::Value, 2, false},
        {"ｘ", CountStatus::NoInteger, 0, false},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
            MemoryReader reader(pieces(c.input, piece));
            ASSERT_TRUE(reader.opened);
            const CountRead count = readCount(reader.in);
            EXPECT_EQ(count.status, c.status) << c.input;
            EXPECT_EQ(count.value, c.value) << c.input;
            if (c.status == CountStatus::Value) {
                EXPECT_EQ(count.endsAtSpace, c.endsAtSpace) << c.input;
            }
        }
    }
}

// A whole run: the same bytes out as the ASCII system gives, typed, from a
// pipe, and from a regular file whose read-ahead meets the full-width
// numbers in the middle of the system.
TEST(FullWidthDialogue, GivesTheBytesOfTheAsciiSystem) {
    std::string ascii = "24\n";
    std::string fullWidth = "２４\n";
    for (int r = 0; r < 24; ++r) {
        for (int k = 0; k <= 24; ++k) {
            const std::string number = k == r ? "2" : k == 24 ? std::to_string(r + 1) + ".5" : "0";
            ascii += number + (k == 24 ? "\n" : " ");
            std::string wide;
            for (const char c : number) wide += c == '.' ? "．" : std::string("０").replace(2, 1, 1, static_cast<char>(0x90 + c - '0'));
            // Full-width from row 12 on, so that the read-ahead stops there.
            fullWidth += (r >= 12 ? wide : number) + (k == 24 ? "\n" : r >= 12 ? "　" : " ");
        }
    }
    const std::string expected = runDialogueOn({ascii});
    ASSERT_NE(expected.find("[clear]"), std::string::npos);
    EXPECT_EQ(runDialogueOn({fullWidth}), expected);
    EXPECT_EQ(runDialogueOn(pieces(fullWidth, 5)), expected);
    RunSettings settings;
    settings.readAhead.chunkBytes = 64;
    settings.readAhead.members = 3;
    EXPECT_EQ(runDialogueOnFile(fullWidth, 100, settings), runDialogueOnFile(ascii, 100, settings));
    SKIP_WITHOUT_CONVERTER();
    EXPECT_EQ(runDialogueOnFile(toGbk(fullWidth), 100, settings), runDialogueOnFile(ascii, 100, settings));
}

// A refused full-width number is named as it was typed, in the output's
// encoding; at a terminal it is asked again.
TEST(FullWidthDialogue, ARefusalNamesTheTextAsTyped) {
    using namespace texts;
    EXPECT_EQ(runDialogueOn({"１\n１，５ １\n"}),
              start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "１，５") + "[key]");
    EXPECT_EQ(runDialogueAtTerminal({"１\n１，５ １\n", "４　２\n"}),
              start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "１，５") + "[drop]" +
                  beforeAskingAgain + equationPrompt(1) + afterEquation + "[clear]" + resultTable({"0.50"}) + "[key]");
    SKIP_WITHOUT_CONVERTER();
    EXPECT_EQ(runDialogueOn({toGbk("１\n１，５ １\n")}, TextEncoding::Gbk),
              toGbk(start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "１，５")) + "[key]");
    EXPECT_EQ(runDialogueOn({"１\n１，５ １\n"}, TextEncoding::Gbk),
              toGbk(start + instructions(2) + equationPrompt(1) + invalidNumber(1, 1, "１，５")) + "[key]");
}

}  // namespace
