// The edit lock of a setup record: one writer at a time. A program that
// changes a record takes the lock before it loads the record and holds it
// until the save is done. The lock is flock() on a file of its own beside the
// record (".roll.ini.lock" for "roll.ini"), since a save replaces the record
// itself. The lock file holds the holder's process id and name, so that a
// refused run can say who is editing. The lock dies with its process; a lock
// file left behind by a killed run is taken over by the next one.
#ifndef SETUP_LOCK_H_
#define SETUP_LOCK_H_

#include <string>

enum lockresult {
  locked,
  lockbusy,    // another process holds it
  lockfailed,  // the lock file cannot be made or locked; errno tells why
};

// The lock file of the record at path: ".NAME.lock" in the record's folder.
std::string lockpath(const char *path);

// Takes the lock of the record at path without waiting; path names the file
// that a save replaces (not a symbolic link to it). program is the name
// written into the lock file. Unless locked, why is the line to show, with
// shown as the record's name: "roll.ini is being edited by process 1234
// (rollsetup)", or why the lock could not be taken. The lock is held until
// unlockrecord() or the end of the process; at exit the lock file is removed.
lockresult lockrecord(const char *path, const char *shown, const char *program,
                      std::string *why);

// Removes the lock file and releases the lock, if this process holds it.
void unlockrecord();

#endif  // SETUP_LOCK_H_
