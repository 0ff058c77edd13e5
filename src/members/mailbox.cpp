// The mail box viewer: a partner's per-ID mail log indexed into position and title records,
// one mail at a time or the title list, and replies that quote the marked lines.
#include "members/members.h"

#include "netdb/records.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/scratch.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

#include <cstdint>
#include <vector>

namespace zelk {

namespace {

// Builds a list of the mails in one partner's log and lets the user read them and answer.
// MailBoxViewer makes a fresh MailBox for each pick; its run() opens the files, brings the index
// up to date, then starts on the newest mail. Index record n and title record n describe the same
// mail, so the two files grow together. load() turns the mail at cursor_ into numbered 80-byte
// records in a work file, and drawing, marking and quoting go by those numbers. A changed cursor_
// must be followed by load() before the text is drawn.
constexpr int kIndexRecordLength = 4;
constexpr int kTitleRecordLength = 80;
constexpr int kLineRecordLength = 80;
constexpr int kMaxMarkedLines = 2500;
constexpr int kFirstTextRow = 6;

// The comparison ignores case, while titleRecord looks at the exact spelling "Mail" to tell
// received mails from sent ones. Both kinds therefore count as headers here.
bool isMailHeader(std::string_view line) {
  return line.size() >= 15 && toUpperAscii(line.substr(0, 15)) == "MAIL          (";
}

// Lowest byte first, whatever the machine: 1000 is 0x3E8 and is stored as E8 03 00 00.
// decodePosition must read the same order, because with MAILPOINT on the records outlive the
// program run.
std::string encodePosition(std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  return bytes;
}

// A short or empty record decodes from the bytes it has, and an empty one gives 0. Positions start
// at 1, so callers treat anything below 1 as no position.
std::int32_t decodePosition(std::string_view bytes) {
  std::uint32_t u = 0;
  for (size_t i = 0; i < 4 && i < bytes.size(); ++i)
    u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// Columns count from 1, so column 15 skips the first 14 bytes. A line that ends before the column
// gives an empty string instead of an exception from substr.
std::string fromColumn(std::string_view line, size_t column) {
  return line.size() >= column ? std::string(line.substr(column - 1)) : std::string();
}

// "受▼ " or "送△ ", the header from column 53 in 28 bytes, the title from column 15.
std::string titleRecord(std::string_view header, std::string_view titleLine) {
  // Each mark takes 5 bytes in Shift_JIS, two double-byte characters and a blank. With the 28
  // header bytes after it the title starts at offset 33, and reply() cuts the record at these same
  // offsets.
  static const std::string received = sjis("受▼ "), sent = sjis("送△ ");
  std::string rec = header.substr(0, 4) == "Mail" ? received : sent;
  rec += fitField(trimRight(fromColumn(header, 53)), 28);
  rec += trimRight(fromColumn(titleLine, 15));
  return fitField(rec, kTitleRecordLength);
}

// The mail boxes' work file in the temporary directory: the lines of the mail shown.
constexpr std::string_view kWorkFile = "mltemp.$$$";

// A scratch file in a shared directory: any old one removed, a new one made exclusively.
int createScratch(const std::string& path) {
  int err = platform::deleteFiles(path);
  return err != 0 ? err : platform::createExclusiveFile(path);
}

// Forty two-byte characters fill the 80 columns of a row.
std::string rule(unsigned char trail) {
  std::string line;
  for (int i = 0; i < 40; ++i) line += {'\x86', static_cast<char>(trail)};
  return line;
}

class MailBox {
public:
  MailBox(Context& ctx, std::string partner) : ctx_(ctx), scr_(ctx.screen), partner_(std::move(partner)) {}

  // Indexes the log and runs the views until the user leaves; false when the box cannot open.
  void run() {
    if (!open()) {
      close();
      // Said, or the chosen partner's mails would silently not show.
      ShowFailure(scr_, platform::fileFailureText(sjis("メールを開けません"), failedPath_, ctx_.lastError));
      return;
    }
    index();
    if (count_ > 0) {
      cursor_ = count_;
      load();
      textView();
    }
    close();
  }

private:
  bool open() {
    const std::string dir = ctx_.settings.MAILPOINT != 0 ? ctx_.settings.MAIL_DIR : ctx_.tempDir;
    indexPath_ = dir + partner_ + ".v$$";
    titlePath_ = dir + partner_ + ".t$$";
    const std::string logPath = ctx_.settings.MAIL_DIR + partner_ + netdb::kMailLogExt;
    if (int err = log_.open(logPath, platform::OpenMode::Input); err != 0) return fail(logPath, err);
    if (ctx_.settings.MAILPOINT == 0) {
      if (int err = createScratch(indexPath_); err != 0) return fail(indexPath_, err);
      indexName_.keep(indexPath_);
      if (int err = createScratch(titlePath_); err != 0) return fail(titlePath_, err);
      titleName_.keep(titlePath_);
    }
    if (int err = index_.open(indexPath_, platform::OpenMode::Random, kIndexRecordLength); err != 0)
      return fail(indexPath_, err);
    if (int err = titles_.open(titlePath_, platform::OpenMode::Random, kTitleRecordLength); err != 0)
      return fail(titlePath_, err);
    return true;
  }

  bool fail(const std::string& path, int err) {
    ctx_.lastError = err;
    failedPath_ = path;
    return false;
  }

  void close() {
    // Each write of the index and titles was checked as it was made; the log is only read.
    (void)log_.close();
    (void)index_.close();
    (void)titles_.close();
    if (ctx_.settings.MAILPOINT == 0) {
      // The index only caches positions in the log: one left behind is extended next time, as
      // with MAILPOINT 1.
      (void)platform::deleteFiles(indexPath_);
      (void)platform::deleteFiles(titlePath_);
    }
  }

  // Extends the index and title files by the mails after the last indexed header. A torn last
  // index record (a size not a multiple of 4) is not counted and gets overwritten.
  void index() {
    ShowTitle(scr_, ctx_.net.name);
    const long logSize = log_.size();
    count_ = static_cast<int>(index_.size() / kIndexRecordLength);
    if (count_ > 0) {
      std::string rec;
      if (int err = index_.readRecord(count_, rec); err != 0) {
        ctx_.lastError = err;
        return;
      }
      const long last = decodePosition(rec);
      // Reading on from the byte after the last header keeps it from being counted again;
      // a position beyond the log gives no new mails.
      if (last < 1 || last >= logSize) return;
      if (int err = log_.seek(last); err != 0) {
        ctx_.lastError = err;
        return;
      }
    }
    std::string line;
    for (;;) {
      const long position = log_.position() + 1;
      if (log_.readLine(line) != 0) break;
      if (!isMailHeader(line)) continue;
      if (position > INT32_MAX) break; // beyond what a 4-byte index record holds
      ++count_;
      S_COLOR(scr_, 7, 0);
      PrintAt(scr_, 5, 3, numberText(position) + "/" + numberText(logSize));
      PrintAt(scr_, 5, 4, numberText(count_));
      if (int err = index_.writeRecord(count_, encodePosition(static_cast<std::int32_t>(position)));
          err != 0) {
        ctx_.lastError = err;
        --count_;
        break;
      }
      std::string title;
      if (log_.readLine(title) != 0) title.clear();
      if (int err = titles_.writeRecord(count_, titleRecord(line, title)); err != 0) ctx_.lastError = err;
    }
  }

  // Numbers outside 1..count_ give a blank row, which lets drawText ask for the neighbours of the
  // first and last mail without a check. The result has 80 bytes in every case, so reply() can cut
  // it at fixed offsets.
  std::string title(int mail) {
    std::string rec;
    if (mail < 1 || mail > count_ || titles_.readRecord(mail, rec) != 0) return std::string(80, ' ');
    return fitField(rec, kTitleRecordLength);
  }

  void clearMarks() { marks_.assign(kMaxMarkedLines + 1, false); }

  void load() {
    clearMarks();
    lineCount_ = 0;
    lineCursor_ = 1;
    if (work_.isOpen()) (void)work_.close(); // the scratch copy of the mail shown before
    const std::string workPath = ctx_.tempDir + std::string(kWorkFile);
    if (int err = createScratch(workPath); err != 0) {
      ctx_.lastError = err;
      return;
    }
    if (int err = work_.open(workPath, platform::OpenMode::Random, kLineRecordLength); err != 0) {
      ctx_.lastError = err;
      return;
    }
    std::string rec;
    if (int err = index_.readRecord(cursor_, rec); err != 0) {
      ctx_.lastError = err;
      return;
    }
    const long position = decodePosition(rec);
    if (position < 1 || position > log_.size()) return;
    if (int err = log_.seek(position - 1); err != 0) {
      ctx_.lastError = err;
      return;
    }
    std::string line;
    for (bool first = true; log_.readLine(line) == 0; first = false) {
      if (!first && isMailHeader(line)) break;
      std::string rest = trimRight(line);
      do {
        std::string piece = cutBytes(rest, kLineRecordLength);
        if (piece.empty() && !rest.empty()) piece = rest.substr(0, 1);
        rest.erase(0, piece.size());
        if (int err = work_.writeRecord(lineCount_ + 1, fitField(piece, kLineRecordLength)); err != 0) {
          ctx_.lastError = err;
          return;
        }
        ++lineCount_;
      } while (!rest.empty());
    }
  }

  std::string textLine(int n) {
    std::string rec;
    if (n < 1 || n > lineCount_ || work_.readRecord(n, rec) != 0) return std::string(80, ' ');
    return rec;
  }

  bool marked(int n) const { return n >= 1 && n <= kMaxMarkedLines && marks_[n]; }

  // With byMark false the line is painted plain even if it is marked.
  void drawLine(int row, int n, bool byMark) {
    S_COLOR(scr_, 7, 0);
    PrintAt(scr_, 1, row, fitField(textLine(n), 80));
    if (byMark && marked(n))
      S_ATRI(scr_, 1, row, 80, row, 5, 5);
    else
      S_ATRI(scr_, 1, row, 80, row, 7, 1);
  }

  void drawText() {
    ClearScreen(scr_);
    ShowTitle(scr_, ctx_.net.name);
    S_COLOR(scr_, 7, 0);
    PrintAt(scr_, 1, 2, title(cursor_ - 1));
    PrintAt(scr_, 1, 3, title(cursor_));
    S_ATRI(scr_, 1, 3, 80, 3, 6, 5);
    PrintAt(scr_, 1, 4, title(cursor_ + 1));
    PrintAt(scr_, 1, 5, rule(0xAB));
    for (int row = kFirstTextRow; row <= scr_.StatusRow; ++row)
      drawLine(row, lineCursor_ + row - kFirstTextRow, false);
    S_COLOR(scr_, 7, 0);
    PrintAt(scr_, 1, scr_.KeyBarRow, rule(0xAA));
    ShowKeyHint(scr_, sjis(" ↑↓ 行  ←→ 前後のﾒｰﾙ  SPACE 引用行  M 返信  RETURN ﾀｲﾄﾙ一覧  ESC 戻る"));
  }

  void lineDown() {
    if (lineCursor_ >= lineCount_) return;
    ScrollBlockUp(scr_, kFirstTextRow, scr_.ScreenRows - 7);
    ++lineCursor_;
    drawLine(scr_.StatusRow, lineCursor_ + scr_.ScreenRows - 8, true);
  }

  void textView() {
    drawText();
    for (;;) {
      std::string key = InKey(scr_);
      if (key.empty()) continue;
      if (key.size() == 1) key = toUpperAscii(key);
      if (key == keys::Right && cursor_ < count_) {
        ++cursor_;
        load();
        drawText();
      } else if (key == keys::Left && cursor_ > 1) {
        --cursor_;
        load();
        drawText();
      } else if (key == keys::Up && lineCursor_ > 1) {
        ScrollBlockDown(scr_, kFirstTextRow, scr_.ScreenRows - 7);
        --lineCursor_;
        drawLine(kFirstTextRow, lineCursor_, true);
      } else if (key == keys::Down) {
        lineDown();
      } else if (key == " ") {
        if (lineCursor_ <= kMaxMarkedLines && lineCursor_ <= lineCount_)
          marks_[lineCursor_] = !marks_[lineCursor_];
        drawLine(kFirstTextRow, lineCursor_, true);
        lineDown();
      } else if (key == "M" || key == "R") {
        reply();
        lineCursor_ = 1;
        drawText();
      } else if (key == "\r") {
        if (!titleList()) return;
        load();
        drawText();
      } else if (key == keys::Esc || key == keys::Backspace) {
        return;
      }
    }
  }

  // The mail titles, the cursor lit yellow; a move forgets the quote marks of the mail shown.
  class TitleList : public ListSource {
  public:
    explicit TitleList(MailBox& box) : box_(box) {
      options.titleName = box.ctx_.net.name;
      options.shiftDoubleStep = true;
      options.shiftBigJumps = true;
      options.firstKeys.clear();
      options.lastKeys.clear();
    }
    int count() override { return box_.count_; }
    std::string line(int k) override { return box_.title(k); }
    void highlight(Screen& scr, bool on) override {
      if (on)
        HighlightCursorRowIn(scr, 6);
      else
        HighlightCursorRow(scr, false);
    }
    void moved() override { box_.clearMarks(); }
    std::string keyHint() override { return sjis(" RETURN ﾒｰﾙを読む   ESC 戻る"); }
    ListAction onKey(ListPage&, const std::string& key, bool) override {
      if (key == "\r") return ListAction::leave("1");
      if (key == keys::Esc || key == keys::Backspace) return ListAction::leave();
      return ListAction::stay();
    }

  private:
    MailBox& box_;
  };

  // The title list; true when a mail was chosen with Enter.
  bool titleList() {
    TitleList titles(*this);
    return !ListPage(scr_, cursor_, titles).run().empty();
  }

  void reply() {
    S_COLOR(scr_, 7, 0);
    PrintAt(scr_, 1, 5, sjis("タイトル ＝") + std::string(68, ' '));
    std::optional<std::string> typed = AskField(scr_, 13, 5, 60);
    // No value means the question was cancelled; an empty answer is different and takes the
    // subject from the mail.
    if (!typed) return;
    std::string subject = *typed;
    const std::string rec = title(cursor_);
    if (subject.empty()) {
      // "Hello" becomes "Re:Hello", while "Re:Hello" stays as it is, so answers to answers do not
      // pile up prefixes.
      subject = trim(rec.substr(33));
      if (subject.substr(0, 3) != "Re:") subject = "Re:" + subject;
    }
    // Offset 5 holds the first 8 of the 28 header bytes, the ID. For ABC12345 the line reads
    // "DM;ABC12345;0;Re:Hello;Y".
    std::vector<std::string> lines{"DM;" + trimRight(rec.substr(5, 8)) + ";0;" + subject + ";Y"};
    for (int n = 1; n <= lineCount_ && n <= kMaxMarkedLines; ++n) {
      if (!marks_[n]) continue;
      // Each marked record is quoted on its own, so a wrapped line gives several quoted lines;
      // blank ones are left out.
      std::string text = trimRight(textLine(n));
      if (!text.empty()) lines.push_back(ctx_.settings.INYO + text);
    }
    lines.emplace_back();
    Compose(ctx_, lines, ctx_.net.sendTextFile, ctx_.settings.SIGN);
  }

  Context& ctx_;
  Screen& scr_;
  std::string partner_;
  std::string indexPath_, titlePath_;
  std::string failedPath_; // the file open() could not open or make
  // Removed also when a signal ends the program inside the box.
  platform::ScratchName indexName_, titleName_;
  platform::File log_, index_, titles_, work_;
  int count_ = 0, cursor_ = 0;
  int lineCount_ = 0, lineCursor_ = 1;
  std::vector<bool> marks_ = std::vector<bool>(kMaxMarkedLines + 1, false);
};

} // namespace

void MailBoxViewer(Context& ctx) {
  // The boxes' work file, made anew by each: a signal ends no viewer without removing it.
  const platform::ScratchName work(ctx.tempDir + std::string(kWorkFile));
  for (;;) {
    ClearScreen(ctx.screen);
    const std::string partner = BrowseIds(ctx, IdBrowseMode::MailPartner);
    if (partner.empty()) break;
    if (!netdb::isSafeLogName(partner) ||
        !platform::fileExists(ctx.settings.MAIL_DIR + partner + netdb::kMailLogExt))
      continue;
    MailBox(ctx, partner).run();
  }
  // No work file of the viewer stays behind in the temporary directory (one that cannot be
  // removed now is removed by the next viewer before it makes its own).
  (void)platform::deleteFiles(ctx.tempDir + std::string(kWorkFile));
}

} // namespace zelk
