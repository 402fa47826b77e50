#include "console_dialogue.h"

int main() { return runDialogue(); }
