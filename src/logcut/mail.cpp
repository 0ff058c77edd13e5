// The mail sections of the log cutter: notices that sent mail was read, received mail, and mail
// sent during the call. Mail goes to two common logs, or with ID_MAIL on to one ".ML" log per
// partner ID, which the mail box viewer reads.
#include "logcut/handlers.h"
#include "platform/files.h"
#include "platform/txn.h"
#include "textutil/textutil.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::logcut {
namespace {

constexpr int kMaxRecipients = 16; // sentMailHeaders slots 1..16

struct MailTexts {
  std::string readScreen = sjis("◆Mail is read◇ by ");
  std::string readCutLog = sjis("◆メールが読まれました◇ by ");
  std::string receivedScreen = sjis("■Cut Receive Mail□");
  std::string receivedCutLog = sjis("■受信メールを切り出しました□");
  std::string sentScreen = sjis("□Cut Send Mail■  ");
  std::string sentCutLog = sjis("□送信メールを切り出しました■  ");
  std::string deletePrompt = sjis("削除しますか");
  std::string sentOk = sjis("メール送信終了");
  std::string sentFailed = sjis("メール送信失敗");
  std::string mailMenu = sjis("メールボックス");
  std::string badIdScreen = sjis("×Mail not saved, unusable ID : ");
  std::string badIdCutLog = sjis("×ファイル名に使えないIDのためメールを保存しません : ");
  std::string notSavedScreen = sjis("×Mail not saved");
  std::string notSavedCutLog = sjis("×メールを保存できませんでした");
  std::vector<std::string> terminators{"//", "/es", "/ES", sjis("／／"), sjis("／ｅｓ"), sjis("／ＥＳ")};
};

const MailTexts& texts() {
  static const MailTexts t;
  return t;
}

bool startsWith(std::string_view line, std::string_view prefix) { return line.starts_with(prefix); }

// The rest of the line from a 1-based column ("" when the line is shorter).
std::string_view fromColumn(std::string_view line, size_t column) {
  return line.size() >= column ? line.substr(column - 1) : std::string_view{};
}

std::string_view columns(std::string_view line, size_t first, size_t count) {
  return fromColumn(line, first).substr(0, count);
}

// Reads the next line of a section. False when the end of the log was reached: the line read
// then is the log's last line and does not belong to the section.
bool nextInSection(LogReader& log, std::string& line) {
  if (!log.next(line)) return false;
  return !log.atEnd();
}

// A partner ID taken from a log becomes a file name only when it cannot leave the mail
// directory or name something other than a plain file.
bool usableAsFileName(std::string_view id) {
  if (id.empty() || id.find("..") != std::string_view::npos) return false;
  for (unsigned char c : id) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

// The ID as it may be shown in the cut-out log: control bytes would reach the user's terminal.
std::string printable(std::string_view id) {
  std::string out(id);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
  }
  return out;
}

void reportUnusableId(RunState& run, std::string_view id) {
  const auto& t = texts();
  run.announce(t.badIdScreen + printable(id), t.badIdCutLog + printable(id));
}

// One mail being appended to a mail log line by line, so that a long mail costs no memory. An
// expected error opening the log goes into the last-error number and is told on screen and
// in the cut-out log, so that a mail that was not saved is never announced as cut; a failed
// write ends the run (the transaction).
class MailLog {
public:
  MailLog(RunState& run, const std::string& path) : run_(run), path_(path) {
    err_ = file_.open(path, platform::OpenMode::Append, 0, run.txn);
  }
  void line(std::string_view text) {
    if (err_ == 0) err_ = file_.writeLine(text);
  }
  // True when the whole mail was saved.
  bool finish() {
    if (file_.isOpen()) {
      const int closeErr = file_.close();
      if (err_ == 0) err_ = closeErr;
    }
    if (err_ == 0) return true;
    run_.ctx.lastError = err_;
    const auto& t = texts();
    run_.announce(platform::fileFailureText(t.notSavedScreen, path_, err_),
                  platform::fileFailureText(t.notSavedCutLog, path_, err_));
    return false;
  }

private:
  RunState& run_;
  std::string path_;
  platform::File file_;
  int err_ = 0;
};

// A mail being sent, kept until the host says whether it went: in memory while it is short,
// past kDraftInMemory bytes in the work file "mails.tmp", so that a long one costs no more
// memory. The file lives in the net's mail directory, under the run's transaction: another zelk
// (of another net) never shares it, and a killed run leaves nothing of it behind. Removed when
// the section ends, with any that an earlier program left there.
class MailDraft {
public:
  explicit MailDraft(RunState& run) : run_(run), path_(run.ctx.settings.MAIL_DIR + "mails.tmp") {}
  ~MailDraft() {
    // Staged: a failure fails the run, which then leaves no draft either.
    (void)out_.close();
    if (spilled_ || platform::fileExists(path_, run_.txn)) (void)platform::deleteFiles(path_, run_.txn);
  }
  MailDraft(const MailDraft&) = delete;
  MailDraft& operator=(const MailDraft&) = delete;

  // Lines are kept as the file holds them (CR LF after each) and read back as it reads them.
  void line(std::string_view text) {
    if (!spilled_ && kept_.size() + text.size() + 2 <= kDraftInMemory) {
      kept_.append(text).append("\r\n");
      return;
    }
    if (!spilled_) {
      spilled_ = true;
      err_ = out_.open(path_, platform::OpenMode::Output, 0, run_.txn);
      if (err_ == 0) err_ = out_.write(kept_);
      kept_.clear();
    }
    if (err_ == 0) err_ = out_.writeLine(text);
    noteFailure();
  }
  // Copies the kept lines into the mail log, up to the first line for which stop() holds.
  template <typename Stop> void copyTo(MailLog& log, Stop stop) {
    if (!spilled_) {
      for (size_t at = 0; at < kept_.size();) {
        const size_t end = kept_.find('\n', at);
        std::string_view l = std::string_view(kept_).substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        at = end + 1;
        if (stop(l)) return;
        log.line(l);
      }
      return;
    }
    if (out_.isOpen()) {
      if (err_ == 0) err_ = out_.close();
      noteFailure();
    }
    platform::File in;
    if (err_ != 0 || in.open(path_, platform::OpenMode::Input, 0, run_.txn) != 0) return;
    std::string l;
    while (in.readLine(l) == 0 && !stop(l)) log.line(l);
  }

private:
  static constexpr size_t kDraftInMemory = 256 * 1024;
  // The mail cannot be kept: the run stops rather than lose it.
  void noteFailure() {
    if (err_ != 0 && run_.txn && !run_.txn->failed()) run_.txn->fail(path_, 0, err_);
  }
  RunState& run_;
  std::string path_;
  std::string kept_;
  bool spilled_ = false; // the draft went to the file
  platform::File out_;
  int err_ = 0;
};

std::string partnerId(std::string_view line, size_t column) { return trimRight(columns(line, column, 8)); }

bool isTerminator(std::string_view line) {
  for (const auto& t : texts().terminators) {
    if (line == t) return true;
  }
  return false;
}

enum class HostReply { None, Sent, Refused };

HostReply hostReply(std::string_view line) {
  const auto& t = texts();
  if (startsWith(line, t.sentOk)) return HostReply::Sent;
  if (startsWith(line, t.sentFailed) || startsWith(line, t.mailMenu)) return HostReply::Refused;
  return HostReply::None;
}

void announceRecipient(RunState& run, int i, std::string_view recipientLine) {
  const auto& t = texts();
  std::string_view shown = fromColumn(recipientLine, 5);
  if (i == 1) {
    run.announce(t.sentScreen + std::string(shown), t.sentCutLog + trimRight(shown));
  } else {
    run.announce(std::string(19, ' ') + std::string(shown), std::string(32, ' ') + trimRight(shown));
  }
}

} // namespace

bool CutMailReadNotices(RunState& run, LogReader& log, std::string& line) {
  const auto& t = texts();
  if (!nextInSection(log, line)) return false; // the ruler under the title
  for (;;) {
    if (!nextInSection(log, line)) return false;
    if (line.empty()) return true;
    run.announce(t.readScreen + line, t.readCutLog + line);
  }
}

bool CutReceivedMail(RunState& run, LogReader& log, std::string& line) {
  const auto& t = texts();
  const Settings& s = run.ctx.settings;
  const std::string header = line;

  std::string path;
  bool usable = true;
  if (s.ID_MAIL != 0) {
    std::string id = partnerId(header, 53);
    usable = usableAsFileName(id);
    if (!usable) reportUnusableId(run, id);
    path = s.MAIL_DIR + id + netdb::kMailLogExt;
  } else {
    path = s.MAIL_DIR + "__mail__.log";
  }

  std::optional<MailLog> out;
  if (usable) out.emplace(run, path);
  if (out) out->line(header);
  bool logGoesOn = true;
  for (;;) {
    if (!nextInSection(log, line)) {
      logGoesOn = false;
      break;
    }
    if (startsWith(line, t.deletePrompt)) break;
    if (out) out->line(line);
  }
  if (!out || !out->finish()) return logGoesOn;
  std::string shown(fromColumn(header, 46));
  run.announce(t.receivedScreen + shown, t.receivedCutLog + shown);
  return logGoesOn;
}

bool CutSentMail(RunState& run, LogReader& log, std::string& line) {
  const Settings& s = run.ctx.settings;
  auto& recipients = run.sentMailHeaders;

  // The recipient block: the "MAIL to:" line and the lines up to an empty one. Lines beyond
  // the table are read and ignored; those recipients get no copy and no announcement.
  int count = 1;
  recipients[1] = line;
  for (;;) {
    if (!nextInSection(log, line)) return false;
    if (line.empty()) break;
    if (count < kMaxRecipients) recipients[static_cast<size_t>(++count)] = line;
  }

  MailDraft draft(run);
  if (s.ID_MAIL == 0) {
    // The whole exchange up to the confirmation, ruler and prompts included.
    for (;;) {
      if (!nextInSection(log, line)) return false;
      HostReply reply = hostReply(line);
      if (reply == HostReply::Refused) return true;
      if (reply == HostReply::Sent) break;
      draft.line(line);
    }
    MailLog out(run, s.MAIL_DIR + "__mail_s.log");
    for (int i = 1; i <= count; ++i) out.line(recipients[static_cast<size_t>(i)]);
    out.line("");
    draft.copyTo(out, [](std::string_view) { return false; });
    if (!out.finish()) return true;
    for (int i = 1; i <= count; ++i) announceRecipient(run, i, recipients[static_cast<size_t>(i)]);
    return true;
  }

  // Per-ID logs: the two lines after the block, then the text below the editor's ruler (or
  // the transfer prompt). A host reply before the ruler means no text was written: nothing is
  // kept, and the search for a ruler does not run on into the rest of the log.
  std::string m1, m2;
  if (!nextInSection(log, line)) return false;
  if (hostReply(line) != HostReply::None) return true;
  m1 = line;
  if (!nextInSection(log, line)) return false;
  if (hostReply(line) != HostReply::None) return true;
  m2 = line;
  for (;;) {
    if (!nextInSection(log, line)) return false;
    if (hostReply(line) != HostReply::None) return true;
    if (startsWith(line, "----+----1") || startsWith(line, "X:Xmodem")) break;
  }
  draft.line(m2);
  for (;;) {
    if (!nextInSection(log, line)) return false;
    HostReply reply = hostReply(line);
    if (reply == HostReply::Refused) return true;
    if (reply == HostReply::Sent) break;
    draft.line(line);
  }

  // The copy each partner gets: the lines after M1 up to the first text terminator.
  // The header puts the partner's ID in columns 53-60, as in a received mail's header; a short
  // M1 is blank-filled so that the columns still line up.
  std::string prefix = m1.substr(0, 46);
  prefix.resize(46, ' ');

  for (int i = 1; i <= count; ++i) {
    const std::string& r = recipients[static_cast<size_t>(i)];
    std::string id = partnerId(r, 10);
    if (!usableAsFileName(id)) {
      reportUnusableId(run, id);
      continue;
    }
    MailLog out(run, s.MAIL_DIR + id + netdb::kMailLogExt);
    out.line(prefix + "  to:" + trimRight(fromColumn(r, 9)));
    draft.copyTo(out, isTerminator);
    out.line("");
    if (out.finish()) announceRecipient(run, i, r);
  }
  return true;
}

} // namespace zelk::logcut
