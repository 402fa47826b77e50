// The program's entry: the dialogue on the process's own console.

#include "app/console_dialogue.h"

int main() { return runDialogue(); }
