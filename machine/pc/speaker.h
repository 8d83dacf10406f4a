// The pcspkr driver reprograms timer 2 and port B bits 0-1 on every beep,
// which upsets the waits on timer 2.
#ifndef MACHINE_PC_SPEAKER_H_
#define MACHINE_PC_SPEAKER_H_

#include <string>

// True when ROOT/proc/modules lists the pcspkr module ("" for this system).
bool pcspkrloaded(const std::string &root);

// Prints a warning on stderr when pcspkr is loaded.
void pcspkrwarn(const std::string &root);

#endif  // MACHINE_PC_SPEAKER_H_
