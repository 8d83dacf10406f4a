// The operator's console. Two variants: console-posix.cc (the real terminal
// or a pipe on standard input/output) and console-script.cc (scripted input
// keyed to the simulated PC's virtual clock, for tests).
#ifndef STEPTEST_CONSOLE_H_
#define STEPTEST_CONSOLE_H_

// Writes text to standard output at once.
void consoleout(const char *text);

// Line input for the step-time questions, in the terminal's normal mode:
// the next character, or -1 at end of input or when a stop signal came.
int consolegetc();
// Puts one character back; the next consolegetc returns it. Keys are read
// from the keyboard itself, never from this pushback.
void consoleungetc(int c);

// Enters the mode of the tests: no line editing, no echo.
void consoletests();
// Restores the terminal as it was; harmless when nothing was changed.
void consolerestore();

// True when a key is waiting (or input has ended, or a stop signal came).
bool keypending();
// Reads one key without echo: the character, or -1 at end of input.
int readkey();

#endif  // STEPTEST_CONSOLE_H_
