#include "startup/change.h"

#include "platform/files_textappend.h"
#include "platform/sjis.h"
#include "textutil/textutil.h"

namespace zelk {

UserChange::UserChange(Context& ctx) : ctx_(ctx), txn_(ctx.settings.MAKE_DIR, ctx.faults.get()) {
  std::string report;
  if (int err = platform::recoverJournal(ctx.settings.MAKE_DIR, report, ctx.netDirectories()); err != 0)
    fail(ctx.settings.MAKE_DIR + std::string(platform::kJournalName), err);
  else
    txn_.begin(); // a failure fails the transaction, seen at the commit
}

int UserChange::fail(std::string_view dosPath, int err) {
  if (failErr_ == 0 && err != 0) {
    failPath_ = dosPath;
    failErr_ = err;
  }
  return err;
}

bool UserChange::appendLines(std::string_view dosPath, const std::vector<std::string>& lines) {
  if (failed()) return false;
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  platform::File out;
  // One write: the change is failed by a part of it as by all.
  return fail(dosPath, platform::openTextForAppend(out, dosPath, txn())) == 0 &&
         fail(dosPath, out.write(bytes)) == 0 && fail(dosPath, out.close()) == 0;
}

bool UserChange::commit() {
  if (!failed()) (void)txn_.commit(); // its failure is failed() below
  if (!failed()) return true;
  if (txn_.failedAfterCommitPoint()) {
    // Whole in the journal past its commit point: finished now when the disk lets it, so that
    // a retry of the action cannot do it twice; else at the next opening of the net.
    std::string report;
    if (platform::recoverJournal(ctx_.settings.MAKE_DIR, report, ctx_.netDirectories()) == 0) return true;
    finishLater_ = true;
  }
  txn_.rollback();
  ctx_.lastError = failErr_ != 0 ? failErr_ : txn_.failureError();
  return false;
}

std::string UserChange::message(std::string_view what) const {
  if (failErr_ != 0) return platform::fileFailureText(what, failPath_, failErr_);
  std::string text = std::string(what) + ": " + platform::utf8ToSjis(txn_.failureText());
  if (finishLater_) text += sjis(" (次に開いたときに書き終えます)");
  return text;
}

} // namespace zelk
