#pragma once

#include "platform/platform.h"

// Every text the dialogue writes. Each is kept in readable form (UTF-8, for
// terminals that are not GBK) beside its GBK bytes, which are what the
// program writes everywhere else; a test checks that the two agree.
enum class Message {
    Banner,  // title and version, then our web address
    CountPrompt,  // number of unknowns
    ZeroCount,  // the number of unknowns cannot be zero
    NegativeCount,  // the number of unknowns must be a positive integer
    CountTooLarge,  // too many unknowns, not enough memory
    Instructions,  // enter the coefficients and the result of each equation; %d numbers each
    EquationPrompt,  // equation number %d
    AfterEquation,  // an empty line after each equation
    BeforeAskingAgain,  // an empty line between a refusal and the prompt asked again
    InvalidNumber,  // number %2$d of equation %1$d is not valid: (the text refused follows)
    TextGoesOn,  // "…" after the text refused when it is longer than shown
    EndOfRefusal,  // the line feed after the text refused
    IncompleteInput,  // the input of equation %d is incomplete
    NoSolution,  // no solution
    ZeroLastPivot,  // error: the last diagonal entry is zero
    ResultHeading,  // results
    Separator,  // a line of 27 hyphens
    ResultRow,  // unknown number %d and its value
    KeyHint,  // press any key to end: shown only while the key is awaited
};

inline constexpr int messageCount = static_cast<int>(Message::KeyHint) + 1;

struct MessageText {
    const char* gbk;
    const char* utf8;
};

extern const MessageText messageTexts[messageCount];

inline const char* messageText(Message message, TextEncoding encoding) {
    const MessageText& text = messageTexts[static_cast<int>(message)];
    return encoding == TextEncoding::Gbk ? text.gbk : text.utf8;
}
