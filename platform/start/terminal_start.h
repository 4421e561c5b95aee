// Start-up with the terminal display (the program in a real terminal).
#pragma once

// Runs WinMain with the terminal display. Returns the process exit status.
int TerminalRunProgram(void);
