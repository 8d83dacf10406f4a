// Raw port access (ioperm) and the privileges it needs: taking it, giving up
// the privileges right after, which data register addresses a privileged
// program may open, and why access was refused.
#ifndef MACHINE_PC_PORTACCESS_H_
#define MACHINE_PC_PORTACCESS_H_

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

// The kernel's lockdown mode from ROOT/sys/kernel/security/lockdown (the
// word in brackets): "none", "integrity", "confidentiality"; "" when the
// file cannot be read.
std::string lockdownmode(const std::string &root);

// The message (without the program name or a line end) for an ioperm
// that failed with err on the ports named in what ("I/O ports 0x378, ...");
// lockdown as lockdownmode gives it.
std::string rawrefusal(int err, const std::string &lockdown, const std::string &what);

// Why raw access was refused, in short, for a run that goes on without a
// port: "ioperm: Operation not permitted" and, when the kernel is locked
// down (lockdown as lockdownmode gives it), "ioperm: Operation not
// permitted, the kernel locked down (integrity)".
std::string rawreason(int err, const std::string &lockdown);

// Takes raw access to the data register at addr (when data; with control,
// the control register two above it too) and to timer 2 and port B (when
// timer): ioperm on exactly those ports, never iopl. Run
// with privileges its user lacks, only an address portaddrallowed takes. On
// refusal returns false with the message (without the program name or a
// line end) in refusal and ioperm's errno in err (0 when the address was
// not taken); no port is touched.
bool rawaccess(uint16_t addr, bool data, bool timer, std::string *refusal, int *err,
               bool control = false);

// Set-user-ID or file capabilities: keeps the port permissions taken and
// gives up the rest at once (the user and group IDs, and every capability of
// a caller who is not root), before any device node is opened. False, with a
// message, when that fails.
bool dropprivileges();

#endif  // MACHINE_PC_PORTACCESS_H_
