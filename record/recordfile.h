// Loading and saving the 670-byte setup record.
#ifndef RECORD_RECORDFILE_H_
#define RECORD_RECORDFILE_H_

#include <string>
#include <vector>

#include "atomicfile.h"

enum loadresult {
  loadok,
  loadunreadable,  // cannot be opened, not a regular file, or a read failed
  loadshort,       // fewer than 670 bytes
  loadlong,        // more than 670 bytes
};

// Which file a record was loaded from, as it was then: a save checks that
// the file is still the same and unchanged.
typedef filestamp recordstamp;

// Reads the record at path into rec. rec and stamp are changed only on
// loadok. Only a regular file is read (a symbolic link is followed to one);
// a FIFO, a device or a directory is loadunreadable and never waited for.
// On loadunreadable errno tells why (ENOENT: there is no file).
loadresult loadrecord(const char *path, unsigned char *rec, recordstamp *stamp = nullptr);

// Why the file at path could not be read, from the errno a failed read left:
// the system's reason, or "not a regular file" for a FIFO, a device or a
// socket, which loadrecord refuses unopened.
std::string unreadablewhy(const char *path, int err);

// Whether the record loaded from path, as stamp, can be saved: the file is
// writable by this process, has no other hard link (a save replaces the
// file, which would leave other links with the old record), is not another
// user's in a folder with the sticky bit (where it could not be replaced), and
// a new file of the record's 670 bytes can be written and synced beside it
// (a full disk or quota is found here, not at the save); the trial file is
// removed again. Returns an empty string, or why not as one line naming the
// record as shown.
std::string whynosave(const char *path, const char *shown, const recordstamp &stamp);

// Replaces the file at path with the 670 bytes of rec, as savefile
// replaces a file, each temporary's name noted in the lock file before it is
// made. The bytes go to a new file in the same directory ("path.XXXXXX"),
// which is synced and then renamed over path, so a reader, or a run killed
// at any instant, sees either the old or the new file whole. The old file's permission
// bits are kept, and a symbolic link stays a link to the replaced file. With loaded, the
// file is replaced only if it is still the one loaded: same device, inode, size, link
// count, modification and change time. The stop signals (those not ignored) are held back
// while the new file is written; one that came meanwhile stops the save before the rename
// (savestopped, with the signal's number in *stopsignal). On any result but saved path is
// left as it was and nothing else stays behind. On saved the stop signals stay blocked
// until the program ends: the record is saved, and one that comes now (or came after the
// rename) finds nothing left to stop, so the run ends as saved.
saveresult saverecord(const char *path, const unsigned char *rec,
                      const recordstamp *loaded, int *stopsignal);

// As saverecord, but for a file that must not exist yet: fails with EEXIST
// rather than replace one.
saveresult createrecord(const char *path, const unsigned char *rec, int *stopsignal);

// A file of a record's, what a message calls it, and whether a run that
// reads the record reads it too (the lock file it does not).
struct recordpart {
  std::string path;
  const char *what;
  bool read;
};

// The files of the record at record that no output of a run that reads the
// record may be: the record, "record"; its sizes file, beside the file a
// save of the record replaces, "record's sizes file"; its lock file,
// "record's lock file" (an output over it would break the lock of the run
// that holds it, and the next run that locks would remove it as left
// behind); its job, "record's job file".
std::vector<recordpart> recordparts(const char *record);

// Whether name is one of them, by samefile (so that a name with no file yet
// counts as well): then that one in *part.
bool recordpartof(const char *name, const char *record, recordpart *part);

// The line saying that the record was changed on disk after it was loaded.
std::string changedmessage(const char *shown);

// What a failed load prints, naming the record as shown: "Cannot read
// roll.ini", "Error in roll.ini : not enough data" or "Error in roll.ini :
// too much data", with its line end; empty for loadok.
std::string loadmessage(loadresult r, const char *shown);

// The two lines that say why the record as shown cannot be updated: "Cannot
// update roll.ini", then why.
std::string cannotupdate(const char *shown, const std::string &why);

// How a program ends after a save that ended with r, with errno as the save
// left it: returns the exit status (0 saved, 1 failed, 128 + stopsignal when
// a stop signal came first) and puts into *message the lines a failure
// prints, naming the record as shown: "Cannot update roll.ini" and why, the
// system's reason for a failed save (empty when saved or stopped).
int saveended(saveresult r, int stopsignal, const char *shown, std::string *message);

#endif  // RECORD_RECORDFILE_H_
