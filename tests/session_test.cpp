// The suite runs in a session of its own, without a controlling terminal, so
// that no test and no program a test starts can wait for a key on the
// terminal of the person who runs it or change that terminal's mode. Only
// the children that a test puts on a pseudo-terminal of its own have one.

#include "tests/pseudo_terminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

// True when this process can open its controlling terminal, as the
// program's key wait does.
bool canOpenControllingTerminal() {
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TEST(Session, SuiteCannotOpenATerminal) {
    EXPECT_FALSE(canOpenControllingTerminal())
        << "the suite has a controlling terminal: run it in a new session, as scripts/build-and-test does "
           "(setsid -w ctest ...)";
}

// The check is worth something only if it sees a terminal where there is
// one: on a pseudo-terminal of this test's own.
TEST(Session, CheckSeesATerminalWhereThereIsOne) {
    PseudoTerminal t;
    ASSERT_TRUE(t.start([] { _exit(canOpenControllingTerminal() ? 0 : 1); }));
    EXPECT_TRUE(exitedWithZero(t.finish()));
}

}  // namespace
