// Opening a net's database: one zelk at a time, and an interrupted run dealt with first. The
// caller says what came of it; nothing here prints.
#pragma once
#include <string>
#include <vector>

namespace zelk::platform {
class DirLock; // platform/txn.h
}

namespace zelk::netdb {

struct OpenStatus {
  std::string refusal;                  // why the net may not be used (Shift-JIS); "" when it may
  std::string notice;                   // what was done with a run an earlier process left (Shift-JIS), or ""
  std::vector<std::string> appendNotes; // appends that went after text added since (Shift-JIS)
  bool ok() const { return refusal.empty(); }
};

// Locks the database directory dir with lock (nothing to lock while there is no database yet:
// the cut makes it, and locks then) and finishes or undoes a run left unfinished there. A lock
// that holds dir already is kept: only a run of this process that failed past its commit point
// is dealt with. netDirs are the net's directories a journal may name (dir alone for another
// net, whose configuration is not read); leftovers of killed rewrites in them are removed.
OpenStatus openDatabase(platform::DirLock& lock, const std::string& dir,
                        const std::vector<std::string>& netDirs);

} // namespace zelk::netdb
