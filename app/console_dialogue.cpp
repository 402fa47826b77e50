// The dialogue of one run: the banner, the count, the equations, the solve
// and the outcome's screen, then the key.

#include "app/console_dialogue.h"

#include "app/matrix_rows.h"
#include "app/messages.h"
#include "app/run_memory.h"
#include "app/output_writer.h"
#include "input/equations.h"
#include "input/input_reader.h"
#include "solver/augmented_matrix.h"
#include "solver/solve.h"

namespace {

struct Dialogue {
    Console& console;
    OutputWriter& out;
    InputReader& in;
    const RunSettings& settings;
};

const char* text(const Dialogue& dialogue, Message message) {
    return messageText(message, dialogue.console.encoding);
}

void say(Dialogue& dialogue, Message message) { writeText(dialogue.out, text(dialogue, message)); }

void clearScreen(Dialogue& dialogue) {
    flushOutput(dialogue.out);
    consoleClear(dialogue.console);
}

// Every path ends here: all output delivered, one key, with the hint that
// says a key is awaited where the screen can show it and take it away.
void finish(Dialogue& dialogue) {
    flushOutput(dialogue.out);
    consoleWaitForKey(dialogue.console, text(dialogue, Message::KeyHint));
}

// Shows the outcome of a successful solve: the value of every unknown.
void showResults(Dialogue& dialogue, AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    clearScreen(dialogue);
    say(dialogue, Message::ResultHeading);
    say(dialogue, Message::Separator);
    for (std::int32_t j = 0; j < n; ++j) {
        writeFormatted(dialogue.out, text(dialogue, Message::ResultRow), j, element(matrix, j, n));
    }
}

// Whether a refused count or number is asked for again. A person at a
// terminal who mistypes the count, or one number of an equation (or presses
// an arrow key, whose escape sequence is no number), types that again
// rather than the whole system; from a file or a pipe nobody can, so there
// the refusal ends the run, and so does the end of the input everywhere.
bool asksAgain(const Dialogue& dialogue) { return dialogue.console.inputInteractive && !dialogue.in.ended; }

// Before a prompt is asked again: what was typed after the refused value
// was typed before the refusal could be seen, so the rest of its line, and
// lines pasted with it, are dropped; and the prompt stands after an empty
// line, as every other prompt does.
void prepareToAskAgain(Dialogue& dialogue) {
    dropTypedAhead(dialogue.in);
    say(dialogue, Message::BeforeAskingAgain);
}

// The text of the number refused, after the refusal that says where it
// stands: at most its first characters, shown as the output can show them.
void sayRefusedText(Dialogue& dialogue) {
    char shown[shownTextLongest];
    bool goesOn = false;
    writeBytes(dialogue.out, shown, showTypedText(dialogue.in.refused, dialogue.console.encoding, shown, goesOn));
    if (goesOn) say(dialogue, Message::TextGoesOn);
    say(dialogue, Message::EndOfRefusal);
}

// Reads the n+1 numbers of every equation into the matrix. False, with the
// refusal already written, when a number is not valid (unless asksAgain) or
// the input ends.
bool readEquations(Dialogue& dialogue, AugmentedMatrix& matrix) {
    const std::int32_t n = matrix.unknownCount;
    // allocate succeeded, so n is far below the 32-bit limit and n+1 fits.
    writeFormatted(dialogue.out, text(dialogue, Message::Instructions), n + 1);
    // From a regular file the equations are read ahead on every processor;
    // their prompts are written all the same.
    Equations equations;
    startEquations(equations, dialogue.in, matrixRows(matrix), dialogue.settings.readAhead);
    // r goes on to the next equation only once this one is whole.
    for (std::int32_t r = 0; r < n;) {
        writeFormatted(dialogue.out, text(dialogue, Message::EquationPrompt), r + 1);
        const EquationRead read = readEquation(equations, r);
        if (read.status == NumberStatus::Invalid) {
            writeFormatted(dialogue.out, text(dialogue, Message::InvalidNumber), r + 1, read.number + 1);
            sayRefusedText(dialogue);
            if (!asksAgain(dialogue)) return false;
            // The equation is read again from its first number.
            prepareToAskAgain(dialogue);
            readEquationAgain(equations, r);
            continue;
        }
        if (read.status == NumberStatus::Ended) {
            writeFormatted(dialogue.out, text(dialogue, Message::IncompleteInput), r + 1);
            return false;
        }
        say(dialogue, Message::AfterEquation);
        ++r;
    }
    return true;
}

// A run larger than the memory the machine has left now is refused before
// its matrix is allocated: the system would grant the blocks and then, as
// the numbers fill them page by page, run out and end this or another
// process. The whole run counts, not the matrix alone: the read-ahead, the
// solver's workspace and the threads come on top of it. When the console
// cannot tell, the allocator alone decides.
bool fitsInMemory(Dialogue& dialogue, std::int32_t n) {
    std::uint64_t available = 0;
    if (!consoleAvailableMemory(dialogue.console, available)) return true;
    const std::uint64_t bytes = runMemoryBytes(dialogue.in, n, dialogue.settings);
    return bytes != 0 && bytes <= available;
}

// Takes the count read: allocates the matrix for it and returns true, or
// sets the refusal it gets and returns false.
bool takeCount(Dialogue& dialogue, const CountRead& count, AugmentedMatrix& matrix, Message& refusal) {
    if (count.status == CountStatus::Negative) {
        refusal = Message::NegativeCount;
        return false;
    }
    if (count.status == CountStatus::TooLarge) {
        refusal = Message::CountTooLarge;
        return false;
    }
    // Typed at a terminal, a count run into more of the same value ("2.5",
    // "1e3x") is a mistyped count, not a count followed at once by the first
    // number; from a file the count is read as "%d" reads it.
    if (count.status == CountStatus::Value && !count.endsAtSpace && dialogue.console.inputInteractive) {
        refusal = Message::NegativeCount;
        return false;
    }
    if (count.value == 0) {
        refusal = Message::ZeroCount;
        return false;
    }
    if (!fitsInMemory(dialogue, count.value) || !allocate(matrix, count.value)) {
        refusal = Message::CountTooLarge;
        return false;
    }
    return true;
}

// Asks for the count until one is taken, the matrix allocated for it; false
// once a refusal (written) ends the run.
bool askCount(Dialogue& dialogue, AugmentedMatrix& matrix) {
    for (;;) {
        say(dialogue, Message::CountPrompt);
        Message refusal = Message::ZeroCount;
        if (takeCount(dialogue, readCount(dialogue.in), matrix, refusal)) return true;
        say(dialogue, refusal);
        if (!asksAgain(dialogue)) return false;
        prepareToAskAgain(dialogue);
    }
}

// The session from the count prompt to the last screen: the count, the
// equations, the solve and the outcome, each refusal ending it early. The
// key wait after it is the caller's.
void runSession(Dialogue& dialogue) {
    AugmentedMatrix matrix;
    if (!askCount(dialogue, matrix)) return;
    if (readEquations(dialogue, matrix)) {
        const SolveStatus outcome = solve(matrix, dialogue.settings.solve);
        if (outcome == SolveStatus::NoSolution) {
            clearScreen(dialogue);
            say(dialogue, Message::NoSolution);
        } else if (outcome == SolveStatus::ZeroLastPivot) {
            clearScreen(dialogue);
            say(dialogue, Message::ZeroLastPivot);
        } else {
            showResults(dialogue, matrix);
        }
    }
    release(matrix);
}

}  // namespace

std::int32_t runDialogue(Console& console, const RunSettings& settings) {
    OutputWriter out;
    openOutput(out, console);
    InputReader in;
    Dialogue dialogue{console, out, in, settings};
    say(dialogue, Message::Banner);
    if (openReader(in, console, flushWriter, &out)) {
        runSession(dialogue);
    } else {
        // Without its buffer the reader cannot take a single number, so no
        // count is asked for. The dialogue has no text for a failed read;
        // of its texts only the memory refusal says what went wrong (not
        // enough memory), and the run still ends as every path does, with
        // the key wait.
        say(dialogue, Message::CountTooLarge);
    }
    finish(dialogue);
    closeReader(in);
    closeOutput(out);
    // Only once everything is written can it be told whether all of it was.
    return consoleOutputFailed(console) ? 1 : 0;
}

std::int32_t runDialogue() {
    Console console;
    openConsole(console, systemPlatform);
    return runDialogue(console);
}
