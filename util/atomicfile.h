// Replacing a file whole: the new bytes go to a new file beside the old one
// ("NAME.XXXXXX"), which is synced and then renamed over it, so that a
// reader, or a run killed at any instant, sees either the old file or the new
// one whole, never a part. The stop signals are held back meanwhile.
#ifndef UTIL_ATOMICFILE_H_
#define UTIL_ATOMICFILE_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// Which file was read, as it was then: a save can check that the file is
// still the same and unchanged.
struct filestamp {
  dev_t dev;
  ino_t ino;
  off_t size;
  struct timespec mtime;
  struct timespec ctime;  // any change to the inode: a new name, a chmod
  nlink_t links;
};

enum saveresult {
  saved,
  savefailed,   // errno tells why
  savechanged,  // the file is no longer the one loaded
  savestopped,  // a stop signal came before the new file replaced the old
};

// What is told the name of each temporary file before the file has it, with
// a descriptor open on the file, which is made unnamed first (the record's
// lock notes the name with the file's device and inode, so that the run
// after one killed at any moment removes that file, and only it); nullptr
// for nobody. A name found taken is never told. On a file system without
// unnamed files the name is told once the file is made under it.
typedef void (*temporarynote)(const char *path, int fd);

// The file a save of path replaces: path itself, or, when path is a
// symbolic link, the file it points to.
std::string filetarget(const char *path);

// The folder path lies in: "." for a bare name.
std::string folderof(const char *path);

// A name for a new file beside path: "path.XXXXXX", six letters or digits
// at random (attempt, the how-manieth try, mixes into them when the system
// has no random bytes yet).
std::string temporaryname(const char *path, uint64_t attempt);

// The name of the temporary file st (the unnamed file that is to have it)
// beside path: "path.XXXXXX", the six letters or digits made from its device
// and inode and attempt, the how-manieth name tried. So its name is known
// before it has it, and a file that has it proves itself such a temporary:
// a run that finds one left by a run killed before it could rename it, and
// which no run holds open (see outputopen), may remove it.
std::string temporarynameof(const char *path, const struct stat &st, uint64_t attempt);

// Whether name, a last name, is the name temporarynameof gives st beside a
// file whose last name is base, for any attempt.
bool istemporaryof(const std::string &name, const std::string &base,
                   const struct stat &st);

// Opens an unnamed file (O_TMPFILE) in the folder at dirfd for reading and
// writing, one that can be given a name later (linkunnamed); -1 with errno
// set when the file system or the system cannot (EOPNOTSUPP, EISDIR, EINVAL:
// then a named file is made instead).
int openunnamed(int dirfd);

// Gives the unnamed file at fd the name name in the folder at dirfd, which
// must not exist yet: 0, or -1 with errno set (EEXIST when it does).
int linkunnamed(int fd, int dirfd, const char *name);

// Makes a new file beside path, "path.XXXXXX" with six letters or digits,
// open for reading and writing, its name given to note before the file has
// it: unnamed first, then named by temporarynameof; on a file system without
// unnamed files, at random, told once made. Returns the descriptor with the
// name in *tmp, or -1 with errno set.
int maketemporary(const char *path, std::string *tmp, temporarynote note);

// Replaces the file at path (or, for a symbolic link, the file it points to)
// with the size bytes at data; a path with no file yet gets a new one. The
// old file's permission bits are kept (a new one takes the umask's), and
// root's save gives the new file the old one's owner. With loaded, the file
// is replaced only if it is still the one loaded: same device, inode, size,
// link count, modification and change time. The stop signals (those not
// ignored) are held back while the new file is written; one that came
// meanwhile stops the save before the rename (savestopped, with the signal's
// number in *stopsignal). On any result but saved path is left as it was and
// nothing else stays behind. On saved the stop signals stay blocked until the
// program ends: the file is saved, and a signal that comes now finds nothing
// left to stop, so the run ends as saved.
saveresult savefile(const char *path, const unsigned char *data, size_t size,
                    const filestamp *loaded, int *stopsignal, temporarynote note);

// As savefile, for a file that must not exist yet: fails with EEXIST rather
// than replace one (or write through a symbolic link). With owner, root's
// new file gets owner's owner and group (a file that belongs with another,
// such as a record's sizes file with the record).
saveresult createfile(const char *path, const unsigned char *data, size_t size,
                      int *stopsignal, temporarynote note,
                      const struct stat *owner = nullptr);

// Takes back a file this run made at path: removes it if it is still the one
// made (made: its lstat then; same device and inode), then syncs the folder.
// False when another file has the name now, which stays.
bool unmakefile(const char *path, const struct stat &made);

#endif  // UTIL_ATOMICFILE_H_
