#pragma once

// An ASCII decimal digit, whatever the locale (std::isdigit follows it and
// takes an int, so a negative char would be undefined).
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
