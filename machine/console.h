// The operator's console. Two variants: console-posix.cc (the real terminal
// or a pipe on standard input/output) and console-script.cc (scripted input
// keyed to the simulated PC's virtual clock, for tests).
#ifndef MACHINE_CONSOLE_H_
#define MACHINE_CONSOLE_H_

// Makes descriptors 0, 1 and 2 valid: each one that is closed is opened on
// /dev/null, so that no file the program opens later takes its place. False
// (with a message) when that fails.
bool consoleopen();

// Writes text to standard output at once. When the write fails (the reader
// has gone, an I/O error) a message goes to standard error and consolelost
// becomes true; the program then ends. A stop signal ends a write that
// cannot go on (output nobody reads), while the step times are asked for
// as during the tests; the text is then dropped.
void consoleout(const char *text);
bool consolelost();

// Line input for the step-time questions, in the terminal's normal mode:
// the next character, or -1 at end of input or when a stop signal came.
int consolegetc();
// Puts one character back; the next consolegetc returns it. Keys are read
// from the keyboard itself, never from this pushback.
void consoleungetc(int c);

// While cut is set, a wait for input (consolegetc, readkey) also ends when
// cut() is true, as a stop signal ends it: the questions of the machine's
// own motion end on a request to stop (signals.h). Null: none.
void consolecutinput(bool (*cut)());

// Enters the mode of the tests: no line editing, no echo.
void consoletests();
// Restores the terminal as it was, with the input not read discarded;
// harmless when nothing was changed.
void consolerestore();

// For a pause (signals.h): the terminal as it was (the input not read
// discarded) while the process is stopped, and the tests' mode back, if it
// was on, when it goes on.
void consolesuspend();
void consoleresume();

// True when a key is waiting (or input has ended, or a stop signal came).
bool keypending();
// Reads one key without echo: the character, or -1 at end of input.
int readkey();

// A pause signal (Ctrl-Z) or SIGCONT is carried out (signalspause) at the
// next test for a key, wait for input or write to standard output that a
// pause interrupts.

#endif  // MACHINE_CONSOLE_H_
