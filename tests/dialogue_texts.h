#pragma once

// The dialogue's texts as the tests expect them, written here in readable
// UTF-8 apart from app/messages.cpp, so that a wrong text there shows. The
// bytes of redirected output are these converted by toGbk (tests/gbk.h);
// a terminal shows every line feed as "\r\n" (onTerminal).

#include <string>
#include <vector>

namespace texts {

inline const std::string banner = "Nalvex解方程组V2.0测试版\nhttps://nalvex.example/\n";
inline const std::string countPrompt = "未知数个数：";
// How every run begins: the banner, then the count prompt.
inline const std::string start = banner + countPrompt;

inline const std::string zeroCount = "\n未知数个数不能为零\n";
inline const std::string negativeCount = "\n未知数个数必须是正整数\n";
inline const std::string countTooLarge = "\n未知数个数太大，内存不足\n";

inline std::string instructions(int numbersPerEquation) {
    return "\n输入各个未知数的系数和算式结果，每个算式共需输入" + std::to_string(numbersPerEquation) + "个数字：\n";
}
inline std::string equationPrompt(int equation) { return "第" + std::to_string(equation) + "个方程：\n"; }
// The empty line after each equation's numbers.
inline const std::string afterEquation = "\n";
// The empty line between a refusal and the prompt asked again at a terminal.
inline const std::string beforeAskingAgain = "\n";

// The refusal of number `number` of `equation`, which names the text
// refused as it is shown.
inline std::string invalidNumber(int equation, int number, const std::string& shown) {
    return "\n第" + std::to_string(equation) + "个方程的第" + std::to_string(number) + "个数字无效：" + shown + "\n";
}
inline std::string incompleteInput(int equation) { return "\n第" + std::to_string(equation) + "个方程的输入不完整\n"; }

// Shown while the closing key is awaited, and only then.
inline const std::string keyHint = "按任意键结束";

inline const std::string noSolution = "无解";
inline const std::string zeroLastPivot = "错误";
inline const std::string resultHeading = "计算结果";
inline const std::string separator = "\n---------------------------\n";
inline std::string resultRow(int unknown, const std::string& value) {
    return "第" + std::to_string(unknown) + "个未知数\t|" + value + "\t" + separator;
}

// Everything a run with n unknowns writes while its count and numbers are
// read, when all of them are valid.
inline std::string entered(int n) {
    std::string text = start + instructions(n + 1);
    for (int r = 1; r <= n; ++r) text += equationPrompt(r) + afterEquation;
    return text;
}

// The result screen after the clear: the heading and a row per value.
inline std::string resultTable(const std::vector<std::string>& values) {
    std::string text = resultHeading + separator;
    for (std::size_t j = 0; j < values.size(); ++j) text += resultRow(static_cast<int>(j), values[j]);
    return text;
}

// The text as a terminal shows it: every line feed as "\r\n".
inline std::string onTerminal(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        if (c == '\n') shown += '\r';
        shown += c;
    }
    return shown;
}

}  // namespace texts
