// Error messages on stderr, each one line that begins with the program's
// name: "steptest: ...".
#ifndef MACHINE_ERRORMSG_H_
#define MACHINE_ERRORMSG_H_

// The program's name, defined once in each program's main file.
extern const char programname[];

// Prints programname, ": ", the message formatted as printf does and a line
// end on stderr.
void errormsg(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif  // MACHINE_ERRORMSG_H_
