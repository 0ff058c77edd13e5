// One user action that changes a net's files, made all-or-nothing through the net's journal
// (platform/txn.h, the same one the cut uses): what the action writes takes effect together
// at its commit, or none of it does, whatever crash, full disk or failed write comes between.
#pragma once
#include "platform/txn.h"
#include "startup/context.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class UserChange {
public:
  // Journal in the net's database directory; a run of this process left past its commit
  // point is finished first.
  explicit UserChange(Context& ctx);
  UserChange(const UserChange&) = delete;
  UserChange& operator=(const UserChange&) = delete;

  platform::Transaction* txn() { return &txn_; }
  // A failure of the action's own (a file it cannot open or read); the first one is kept and
  // the commit refused. Returns err.
  int fail(std::string_view dosPath, int err);
  bool failed() const { return failErr_ != 0 || txn_.failed(); }
  // Appends lines (each ended with CR LF, after the line end a user's edit may have left off)
  // to a text file, staged; a failure fails the change. False when it did.
  bool appendLines(std::string_view dosPath, const std::vector<std::string>& lines);
  // Makes the change take effect. False when anything failed: nothing has changed then, and
  // message() says why. A failure past the commit point is finished at once when it can be
  // (true), else by the next opening of the net.
  bool commit();
  // "what: host path (reason)" of the failure, what saying what could not be written.
  std::string message(std::string_view what) const;

private:
  Context& ctx_;
  platform::Transaction txn_;
  std::string failPath_;
  int failErr_ = 0;
  bool finishLater_ = false;
};

} // namespace zelk
