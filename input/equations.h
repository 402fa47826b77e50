#pragma once

// The equations of a system, one after another: which equation comes next
// and where its numbers come from. From a regular file they are read ahead
// on every processor (read_ahead.h) as soon as the count is known; what was
// not read ahead (from an invalid or missing number on) is read from the
// stream, equation by equation, as the dialogue asks for each.

#include "input/equation_rows.h"
#include "input/input_reader.h"
#include "input/read_ahead.h"

#include <cstdint>

struct Equations {
    InputReader* in = nullptr;
    EquationRows rows;
    std::int64_t readAhead = 0;  // numbers placed ahead, from the system's first
};

// Starts on the system's equations at the reader's place, reading ahead
// what the settings and the input allow.
void startEquations(Equations& equations, InputReader& in, const EquationRows& rows,
                    const ReadAheadSettings& settings = {});

struct EquationRead {
    NumberStatus status = NumberStatus::Ok;
    // When the status is not Ok: the place in the equation (from 0) of the
    // number that is not valid or is missing.
    std::int32_t number = 0;
};

// Fills row r with equation r's numbers: those read ahead, and the rest
// from the stream. Ok once all are there; otherwise the status of the
// first that is not, the numbers before it in their places.
EquationRead readEquation(Equations& equations, std::int32_t r);

// Makes equation r and those after it come from the stream again, as typed
// anew once a refusal has asked for equation r again; the equations before
// it stay as they were read.
void readEquationAgain(Equations& equations, std::int32_t r);
