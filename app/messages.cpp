// The dialogue's texts, each in UTF-8 and in GBK.

#include "app/messages.h"

#include "app/output_writer.h"
#include "app/text_format.h"

constexpr MessageText messageTexts[messageCount] = {
    // Banner
    {"Nalvex\xbd\xe2\xb7\xbd\xb3\xcc\xd7\xe9V2.0\xb2\xe2\xca\xd4\xb0\xe6\nhttps://nalvex.example/\n",
     "Nalvex解方程组V2.0测试版\nhttps://nalvex.example/\n"},
    // CountPrompt
    {"\xce\xb4\xd6\xaa\xca\xfd\xb8\xf6\xca\xfd\xa3\xba",
     "未知数个数："},
    // ZeroCount
    {"\n\xce\xb4\xd6\xaa\xca\xfd\xb8\xf6\xca\xfd\xb2\xbb\xc4\xdc\xce\xaa\xc1\xe3\n",
     "\n未知数个数不能为零\n"},
    // NegativeCount
    {"\n\xce\xb4\xd6\xaa\xca\xfd\xb8\xf6\xca\xfd\xb1\xd8\xd0\xeb\xca\xc7\xd5\xfd\xd5\xfb\xca\xfd\n",
     "\n未知数个数必须是正整数\n"},
    // CountTooLarge
    {"\n\xce\xb4\xd6\xaa\xca\xfd\xb8\xf6\xca\xfd\xcc\xab\xb4\xf3\xa3\xac\xc4\xda\xb4\xe6\xb2\xbb\xd7\xe3\n",
     "\n未知数个数太大，内存不足\n"},
    // Instructions
    {"\n\xca\xe4\xc8\xeb\xb8\xf7\xb8\xf6\xce\xb4\xd6\xaa\xca\xfd\xb5\xc4\xcf\xb5\xca\xfd\xba\xcd\xcb\xe3\xca\xbd\xbd\xe1\xb9\xfb\xa3\xac\xc3\xbf\xb8\xf6\xcb\xe3\xca\xbd\xb9\xb2\xd0\xe8\xca\xe4\xc8\xeb%d\xb8\xf6\xca\xfd\xd7\xd6\xa3\xba\n",
     "\n输入各个未知数的系数和算式结果，每个算式共需输入%d个数字：\n"},
    // EquationPrompt
    {"\xb5\xda%d\xb8\xf6\xb7\xbd\xb3\xcc\xa3\xba\n",
     "第%d个方程：\n"},
    // AfterEquation
    {"\n",
     "\n"},
    // BeforeAskingAgain
    {"\n",
     "\n"},
    // InvalidNumber
    {"\n\xb5\xda%d\xb8\xf6\xb7\xbd\xb3\xcc\xb5\xc4\xb5\xda%d\xb8\xf6\xca\xfd\xd7\xd6\xce\xde\xd0\xa7\xa3\xba",
     "\n第%d个方程的第%d个数字无效："},
    // TextGoesOn
    {"\xa1\xad",
     "…"},
    // EndOfRefusal
    {"\n",
     "\n"},
    // IncompleteInput
    {"\n\xb5\xda%d\xb8\xf6\xb7\xbd\xb3\xcc\xb5\xc4\xca\xe4\xc8\xeb\xb2\xbb\xcd\xea\xd5\xfb\n",
     "\n第%d个方程的输入不完整\n"},
    // NoSolution
    {"\xce\xde\xbd\xe2",
     "无解"},
    // ZeroLastPivot
    {"\xb4\xed\xce\xf3",
     "错误"},
    // ResultHeading
    {"\xbc\xc6\xcb\xe3\xbd\xe1\xb9\xfb",
     "计算结果"},
    // Separator
    {"\n---------------------------\n",
     "\n---------------------------\n"},
    // ResultRow
    {"\xb5\xda%d\xb8\xf6\xce\xb4\xd6\xaa\xca\xfd\t|%.2f\t\n---------------------------\n",
     "第%d个未知数\t|%.2f\t\n---------------------------\n"},
    // KeyHint
    {"\xb0\xb4\xc8\xce\xd2\xe2\xbc\xfc\xbd\xe1\xca\xf8",
     "按任意键结束"},
};

// Every text, its arguments whatever they are, fits the output writer's
// format buffer; the longest is the result row in UTF-8 with a 313-byte
// value, some 370 bytes.
constexpr bool everyTextFitsTheFormatBuffer() {
    for (const MessageText& text : messageTexts) {
        if (longestFormatted(text.gbk) >= OutputWriter::formatBufferSize) return false;
        // Checked apart from the GBK text because it can be longer: the four characters of
        // ResultHeading take 8 bytes in GBK and 12 in UTF-8.
        if (longestFormatted(text.utf8) >= OutputWriter::formatBufferSize) return false;
    }
    return true;
}
static_assert(everyTextFitsTheFormatBuffer());
