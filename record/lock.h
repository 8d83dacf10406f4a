// The edit lock of a setup record: one writer at a time. A program that
// changes a record takes the lock before it loads the record and holds it
// until the save is done. The lock is flock() on a file of its own beside the
// record (".roll.ini.lock" for "roll.ini"), since a save replaces the record
// itself. The lock file holds the holder's process id and name, so that a
// refused run can say who is editing, and then the temporary files the
// holder has made beside the record, one a line: the name, the device and the
// inode ("roll.ini.Ab3dE9 2049 1234567"), each written before the file has
// its name (it is made unnamed first; on a file system without unnamed files,
// as soon as it is made). A name the holder found taken (another's file) is
// never written.
//
// Only a lock file made by this run is ever written to. One found in place
// that no process holds was left by a run that ended without removing it (a
// killed one): the temporary files it names are removed (see lockrecord),
// then the lock file itself, and a new one is made. A name that is not a
// regular file with one link (a FIFO, a directory, a symbolic link, a second
// name of another file) is refused and left alone.
#ifndef RECORD_LOCK_H_
#define RECORD_LOCK_H_

#include <cstddef>
#include <string>

#include "stopsignals.h"

// The job of a roll being punched is kept beside the record under the
// record's name with this after it ("roll.ini.job"), and is no longer than
// joblimit (job.h).
const char jobsuffix[] = ".job";
const size_t joblimit = 65536;

enum lockresult {
  locked,
  lockbusy,    // another process holds it
  lockfailed,  // the lock file cannot be made or used; why says why
};

// The lock file of the record at path: ".NAME.lock" in the record's folder.
std::string lockpath(const char *path);

// Takes the lock of the record at path without waiting; path names the file
// that a save replaces (not a symbolic link to it). program is the name
// written into the lock file. Unless locked, why is the line to show, with
// shown as the record's name: "roll.ini is being edited by process 1234
// (rollsetup)", "roll.ini cannot be locked: .roll.ini.lock is a FIFO", or why
// no lock file can be made ("No new file can be created beside roll.ini:
// Permission denied").
//
// A run refused names the holder only while that process lives: a lock file
// found held that names a process gone is being taken over by another run,
// and is looked at again until that run holds a lock file of its own (or,
// failing that, "another process" is named).
//
// A lock file left by a run that ended is taken over. Of the temporary files
// it lists, those are removed that are still the files that run made and
// look as it left them: named as the record's temporaries ("roll.ini.XXXXXX",
// six letters or digits), those of its sizes file ("roll.mm.XXXXXX", see
// sizes.h) or those of its job ("roll.ini.job.XXXXXX", see job.h), the device
// and inode it wrote, a regular file of at most the record's size (a sizes
// file's: sizeslimit; a job's: joblimit) with no other name (or the file it
// was made for as its only other name, as a new file has for a moment),
// owned by the owner of the lock file (any owner when root left it, since
// root's saves give the new file to the record's owner) and last changed
// before this run took the lock. A line without device and inode proves
// nothing. Nothing else is removed.
//
// The lock is held until unlockrecord() or the end of the process; at exit
// the lock file is removed. While it is held, a stop signal that is not
// ignored removes the lock file before it ends the program.
lockresult lockrecord(const char *path, const char *shown, const char *program,
                      std::string *why);

// Notes in the lock file that this run has just made the temporary file
// path (beside the record), open at fd, so that the run that takes over a
// lock left by this one, should it be killed, removes it. Does nothing
// without the lock.
void locktemporary(const char *path, int fd);

// Removes the lock file and releases the lock, if this process holds it.
void unlockrecord();

// In a process forked from the holder (the guard): lets go of the lock's
// file as this process has it, leaving the lock to the holder (and the lock
// file in place); the lock ends with the holder.
void lockforget();

#endif  // RECORD_LOCK_H_
