// Raw port access (ioperm): which data register addresses a privileged
// program may open, and why access was refused.
#ifndef STEPTEST_PORTACCESS_H_
#define STEPTEST_PORTACCESS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "parports.h"

// The standard addresses of a PC's parallel ports.
extern const uint16_t standardparports[3];

// Whether a program running with privileges its caller lacks may open the
// data register at addr: one of the standard addresses or a base address
// Linux lists. Any other address could be any device's (a disk controller,
// PCI configuration space).
bool portaddrallowed(uint16_t addr, const std::vector<parportinfo> &known);

// True when the program runs with privileges its real user lacks
// (set-user-ID or set-group-ID, or file capabilities) and that user is not
// root.
bool privilegedcaller();

// The kernel's lockdown mode from ROOT/sys/kernel/security/lockdown (the
// word in brackets): "none", "integrity", "confidentiality"; "" when the
// file cannot be read.
std::string lockdownmode(const std::string &root);

// The message (without the program name or a line end) for an ioperm
// that failed with err on the ports named in what ("I/O ports 0x378, ...");
// lockdown as lockdownmode gives it.
std::string rawrefusal(int err, const std::string &lockdown, const std::string &what);

#endif  // STEPTEST_PORTACCESS_H_
