// The mail sections of the log cutter: notices that sent mail was read, received mail, and mail
// sent during the call. Mail goes to two common logs, or with ID_MAIL on to one ".ML" log per
// partner ID, which the mail box viewer reads.
#include "logcut/handlers.h"
#include "platform/files.h"
#include "textutil/textutil.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelk::logcut {
namespace {

constexpr int kMaxRecipients = 16; // sentMailHeaders slots 1..16
constexpr std::string_view kCrLf = "\r\n";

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
  std::string notSavedScreen = sjis("×Mail not saved (error ");
  std::string notSavedCutLog = sjis("×メールを保存できませんでした (エラー ");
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
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?')
      return false;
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

// Appends bytes to a mail log. An expected file error goes into the last-error number and is
// told on screen and in the cut-out log, so that a mail that was not saved is never announced
// as cut.
bool appendToMailLog(RunState& run, const std::string& path, std::string_view bytes) {
  platform::File f;
  int err = f.open(path, platform::OpenMode::Append, 0, run.txn);
  if (err == 0) err = f.write(bytes);
  int closeErr = f.close();
  if (err == 0) err = closeErr;
  if (err == 0) return true;
  run.ctx.lastError = err;
  const auto& t = texts();
  const std::string detail = numberText(err) + ") : " + path;
  run.announce(t.notSavedScreen + detail, t.notSavedCutLog + detail);
  return false;
}

std::string partnerId(std::string_view line, size_t column) {
  return trimRight(columns(line, column, 8));
}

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
    path = s.MAIL_DIR + id + ".ML";
  } else {
    path = s.MAIL_DIR + "__mail__.log";
  }

  std::string mail = header;
  mail += kCrLf;
  bool logGoesOn = true;
  for (;;) {
    if (!nextInSection(log, line)) {
      logGoesOn = false;
      break;
    }
    if (startsWith(line, t.deletePrompt)) break;
    mail += line;
    mail += kCrLf;
  }
  if (!usable) return logGoesOn;

  if (!appendToMailLog(run, path, mail)) return logGoesOn;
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

  if (s.ID_MAIL == 0) {
    // The whole exchange up to the confirmation, ruler and prompts included.
    std::string mail;
    for (int i = 1; i <= count; ++i) {
      mail += recipients[static_cast<size_t>(i)];
      mail += kCrLf;
    }
    mail += kCrLf;
    for (;;) {
      if (!nextInSection(log, line)) return false;
      HostReply reply = hostReply(line);
      if (reply == HostReply::Refused) return true;
      if (reply == HostReply::Sent) break;
      mail += line;
      mail += kCrLf;
    }
    if (!appendToMailLog(run, s.MAIL_DIR + "__mail_s.log", mail)) return true;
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
  std::vector<std::string> body{m2};
  for (;;) {
    if (!nextInSection(log, line)) return false;
    HostReply reply = hostReply(line);
    if (reply == HostReply::Refused) return true;
    if (reply == HostReply::Sent) break;
    body.push_back(line);
  }

  // The copy each partner gets: the lines after M1 up to the first text terminator.
  std::string text;
  for (const auto& l : body) {
    if (isTerminator(l)) break;
    text += l;
    text += kCrLf;
  }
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
    std::string mail = prefix + "  to:" + trimRight(fromColumn(r, 9));
    mail += kCrLf;
    mail += text;
    mail += kCrLf;
    if (appendToMailLog(run, s.MAIL_DIR + id + ".ML", mail)) announceRecipient(run, i, r);
  }
  return true;
}

} // namespace zelk::logcut
