#pragma once

#include "console.h"

// Every text the dialogue writes. Each is kept in readable form (UTF-8, for
// terminals that are not GBK) beside its GBK bytes, which are what the
// program writes everywhere else; a test checks that the two agree.
enum class Message {
    banner,  // title and version, then our web address
    countPrompt,  // number of unknowns
    zeroCount,  // the number of unknowns cannot be zero
    negativeCount,  // the number of unknowns must be a positive integer
    countTooLarge,  // too many unknowns, not enough memory
    instructions,  // enter the coefficients and the result of each equation; %d numbers each
    equationPrompt,  // equation number %d
    afterEquation,  // an empty line after each equation
    invalidNumber,  // number %2$d of equation %1$d is not valid
    incompleteInput,  // the input of equation %d is incomplete
    noSolution,  // no solution
    zeroLastPivot,  // error: the last diagonal entry is zero
    resultHeading,  // results
    separator,  // a line of 27 hyphens
    resultRow,  // unknown number %d and its value
};

inline constexpr int messageCount = static_cast<int>(Message::resultRow) + 1;

struct MessageText {
    const char* gbk;
    const char* utf8;
};

extern const MessageText messageTexts[messageCount];

inline const char* messageText(Message message, TextEncoding encoding) {
    const MessageText& text = messageTexts[static_cast<int>(message)];
    return encoding == TextEncoding::Gbk ? text.gbk : text.utf8;
}
