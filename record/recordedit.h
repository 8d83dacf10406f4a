// One edit of a setup record, the same for every program that changes one
// (the editor, rollini import and new): the lock is taken before the record
// is loaded and held to the end of the run; whatever keeps the save from
// working is found before the first question is asked; the save replaces
// the record whole; and each step that fails says why in the words the
// programs share.
#ifndef RECORD_RECORDEDIT_H_
#define RECORD_RECORDEDIT_H_

#include <string>

#include "recordfile.h"

enum editkind {
  editrecord,    // the record must be there: it is loaded and saved back
  editormake,    // loaded when it is there, else made by the save
  editmakeonly,  // made by the save: a file of its name is never replaced
};

struct recordedit {
  editkind kind;
  const char *shown;   // the record's name as given, for the messages
  std::string target;  // the file a save replaces: shown, or what it links to
  bool exists;         // a record was loaded; else the save makes one
  bool missing;        // editrecord refused: there is no file at all
  recordstamp loaded;
};

// Begins an edit of the record at path: takes its lock for program and, but
// for editmakeonly, loads it into rec and checks that it can be saved; for
// editmakeonly, refuses a name that is taken ("roll.ini already exists").
// Returns 0 when the edit can go on (for editormake with no record at path,
// exists is false and rec untouched). Otherwise returns 1 with the lines that
// say why in *message, each with its line end, naming the record as path
// gives it: the lock's refusal ("roll.ini is being edited by process 1234
// (rollsetup)"), the load's ("Cannot read roll.ini", with ": " and the
// system's reason when reasons is set; "Error in roll.ini : not enough
// data"), or "Cannot update roll.ini" and why no save can work.
int editbegin(const char *path, const char *program, editkind kind, bool reasons,
              unsigned char *rec, recordedit *e, std::string *message);

// Saves rec as the edit's record: replaces the record loaded, only if it is
// still the one loaded, or makes the new one. Returns the exit status, 0
// saved, 1 not saved, 128 + the signal when a stop signal came before the
// save was done, and the lines a failure prints in *message: "Cannot update
// roll.ini" and why; for editmakeonly "roll.ini already exists" or "Cannot
// create roll.ini: " and the reason.
int editsave(const recordedit &e, const unsigned char *rec, std::string *message);

#endif  // RECORD_RECORDEDIT_H_
