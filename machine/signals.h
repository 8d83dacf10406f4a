// The signals that stop or pause a program that drives the machine (the
// motor test, a song's run), and what they do: the one
// owner of their handling. Each handler only records its signal; the rest of
// the program asks here what came, and has a pause carried out here.
//
// Stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) end the program: coils off,
// timer 2 back in square-wave mode, terminal restored, status 128 + signal.
// Pause signals (SIGTSTP, SIGTTIN, SIGTTOU) stop the process with the coils
// off and the terminal restored; SIGCONT puts the tests back. SIGPIPE is
// ignored: a failed write is seen as an error instead.
//
// While the step times are asked for, the signals are blocked except inside
// the waits for input (and the console's writes), so that a blocking read
// cannot miss one. During the tests they are let in at once, so that a wait
// in progress sees them.
#ifndef MACHINE_SIGNALS_H_
#define MACHINE_SIGNALS_H_

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cstdint>

// Installs the handlers, ignores SIGPIPE and blocks the handled signals.
void signalsinstall();

// Blocks the handled signals (while the step times are asked for, and for
// the clean-up at the end); the mask as it was goes to before when given.
void signalsblock(sigset_t *before = nullptr);

// Lets the handled signals in at once (during the tests).
void signalsunblock();

// The number of the stop signal that came, 0 while none.
int stopcame();

// Requests to stop, for the machine's own motion (travel, feed, a song's
// run): while on, a SIGINT (Ctrl-C) is counted as a request instead of
// stopping the program, and so is a key the program notes with
// requestnote; the second request of either kind is the stop: a SIGINT that
// makes it is the stop signal SIGINT (stopcame), which cuts a wait short at
// once. Off, SIGINT is a stop signal as every other. Turning it on or off
// forgets the requests counted.
void signalsrequests(bool on);

// The requests counted since they were turned on.
int requestcount();

// Counts a key as a request.
void requestnote();

// True when a pause signal came that is yet to be carried out.
bool pausecame();

// True when a wait in progress is to end now: a stop or a pause signal came.
bool waitcut();

// Lets a stop or pause signal that came while the handled signals were
// blocked run its handler now (a wait for input that finds input at once
// never lets it in).
void signalsdeliver();

// Records signo as its handler does: for the scripted console of the tests,
// and for the terminal, which stops a reader in the background with SIGTTIN.
void signalsnote(int signo);

// Forgets every signal recorded: a new run in the same process (tests).
void signalsforget();

// ppoll with the handled signals let in while it waits.
int signalsppoll(pollfd *fds, nfds_t count, const timespec *timeout);

// Sleeps for ns with the handled signals let in, or not at all when a stop
// or pause signal has come: one that comes before or during the sleep ends
// it at once.
void signalssleep(int64_t ns);

// True when standard input is the controlling terminal and another process
// group has it in the foreground (the program runs in the background).
bool signalsbackground();

// What a pause does to the machine and the terminal: action(true) before
// the process stops, action(false) when it goes on in the foreground.
void signalsonpause(void (*action)(bool stopping));

// Carries out a pause at a point where the program can stop: when a pause
// signal came, the pause action, then the process stops as the signal would
// stop it by its default action (where its process group is orphaned the
// kernel ignores the signal and it goes on at once). Continued in the
// background of its terminal while terminalchanged (the tests' mode was on),
// it stops again as the terminal would stop it for changing its mode; the
// same after a SIGCONT alone (the process was stopped by SIGSTOP). When it
// goes on in the foreground: the action with false. A stop signal that comes
// while it is stopped ends the pause at once and the program then ends
// (stopcame()). Nothing when no pause signal or SIGCONT came.
void signalspause(bool terminalchanged);

// The pause action alone, as the pause would run it (the scripted console).
void signalspauseaction(bool stopping);

#endif  // MACHINE_SIGNALS_H_
