// Loading and saving the 670-byte setup record.
#ifndef SETUP_INIFILE_H_
#define SETUP_INIFILE_H_

enum loadresult {
  loadok,
  loadunreadable,  // cannot be opened, or a read failed
  loadshort,       // fewer than 670 bytes
  loadlong,        // more than 670 bytes
};

// Reads the record at path into rec. rec is changed only on loadok.
loadresult loadrecord(const char *path, unsigned char *rec);

// Replaces the file at path with the 670 bytes of rec. The bytes go to a new
// file in the same directory, which is synced and then renamed over path, so
// a reader, or a run killed at any instant, sees either the old or the new
// file whole. The old file's permission bits are kept, and a symbolic link
// stays a link to the replaced file. On failure path is left
// as it was and nothing else stays behind; errno tells why.
bool saverecord(const char *path, const unsigned char *rec);

// As saverecord, but for a file that must not exist yet: fails with EEXIST
// rather than replace one.
bool createrecord(const char *path, const unsigned char *rec);

#endif  // SETUP_INIFILE_H_
