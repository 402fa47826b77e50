/*
 * Runs one dialogue and makes its result the exit status.
 */
#include "app/console_dialogue.h"

int main() { return runDialogue(); }
