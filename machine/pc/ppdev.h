// A parallel port through the kernel's ppdev driver (/dev/parportN): no
// capability needed, only read and write access to the device node. Here the
// node is found, opened, claimed and released; the data register is written
// through the claimed file by dataout.h.
#ifndef MACHINE_PC_PPDEV_H_
#define MACHINE_PC_PPDEV_H_

#include <string>

// The device node a --parport argument names: a bare number N is
// /dev/parportN, anything else is taken as a path.
std::string ppdevpath(const char *arg);

// Opens the node, checks that it is a ppdev device and claims the port for
// this program alone (PPEXCL, then PPCLAIM). Returns the file descriptor, or
// -1 with the reason and what to do printed on stderr; nothing is written.
int ppdevopen(const std::string &path);

// Releases the port (PPRELEASE) and closes the file.
void ppdevclose(int fd);

#endif  // MACHINE_PC_PPDEV_H_
