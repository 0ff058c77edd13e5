// Opening a net's database: one zelk at a time, and an interrupted run dealt with first. The
// caller says what came of it; nothing here prints.
#pragma once
#include <string>

namespace zelk::platform {
class DirLock; // platform/txn.h
}

namespace zelk::netdb {

struct OpenStatus {
  std::string refusal; // why the net may not be used (Shift-JIS); "" when it may
  std::string notice;  // what was done with a run an earlier process left (Shift-JIS), or ""
  bool ok() const { return refusal.empty(); }
};

// Locks the database directory dir with lock (nothing to lock while there is no database yet:
// the cut makes it, and locks then) and finishes or undoes a run left unfinished there. A lock
// that holds dir already is kept: only a run of this process that failed past its commit point
// is dealt with.
OpenStatus openDatabase(platform::DirLock& lock, const std::string& dir);

} // namespace zelk::netdb
