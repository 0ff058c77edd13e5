// The mail sections of the log cutter, driven through their handlers on small Shift-JIS logs.
#include "app/cutscreen.h"
#include "logcut/handlers.h"
#include "platform/files.h"
#include "support/files.h"
#include "support/headless_context.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zelk;
using namespace zelk::logcut;

namespace {

using testsupport::slurp;
// Lines (UTF-8 in the test, Shift-JIS on disk) joined with CR LF, each line ended.
const auto crlf = SJlines;

// A received mail's header: the sender ID in columns 53-60, the handle after it.
std::string receivedHeader(const std::string& id, const std::string& handle) {
  std::string h = "Mail          (0007) 26/12/20 21:05";
  // Padding to 46 bytes plus the six of "from: " puts the ID at byte index 52, which is column 53.
  // With an eight-byte ID and one blank, the handle then starts in column 62.
  h.resize(46, ' ');
  return h + "from: " + id + " " + handle;
}

// Each test gets its own scratch folder with the log A.LOG, the cut log ZELK_LOG.TXT and the
// folder mail/. A test feeds lines through cut(), then looks at the return value, at the line the
// handler stopped on, at the mail files and at the cut log.
class MailTest : public ::testing::Test, public testsupport::HeadlessContext {
protected:
  void SetUp() override {
    fs::create_directories(dir / "mail");
    ctx.settings.MAIL_DIR = (dir / "mail").string() + "/";
    ctx.tempDir = dir.string() + "/";
    ASSERT_EQ(run.cutLog.open((dir / "ZELK_LOG.TXT").string(), platform::OpenMode::Append), 0);
  }
  void TearDown() override { (void)run.cutLog.close(); } // a test may have closed it

  // Writes the log, reads its first line as the scanner would and hands it to the handler.
  bool cut(SectionHandler handler, const std::vector<std::string>& utf8Lines) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the reader opens it. Opening it truncates, so a further cut() in the same test starts
    // from a fresh log.
    std::ofstream(dir / "A.LOG", std::ios::binary) << crlf(utf8Lines);
    EXPECT_EQ(log.open((dir / "A.LOG").string()), 0);
    EXPECT_TRUE(log.next(line));
    // The handler gets the section's first line in line and leaves there the line that ended the
    // section. The result is false when the log ran out, which includes an end line that is the
    // log's last line.
    return handler(run, log, line);
  }

  std::string mailFile(const std::string& name) { return slurp(dir / "mail" / name); }
  std::vector<std::string> mailFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "mail")) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Closing the cut log brings buffered text to disk before it is read, and reopening it for
  // appending lets the next handler go on writing. The file is not emptied, so the text covers
  // everything since the test began.
  std::string cutLogText() {
    EXPECT_EQ(run.cutLog.close(), 0);
    std::string text = slurp(dir / "ZELK_LOG.TXT");
    EXPECT_EQ(run.cutLog.open((dir / "ZELK_LOG.TXT").string(), platform::OpenMode::Append), 0);
    return text;
  }

  // Members are built in this order and depend on it: dir refers to the path in scratch, and run
  // is given cutScreen, so neither may move above what it uses.
  testsupport::ScratchDir scratch{"zelk_mail"};
  const fs::path& dir = scratch.path();
  app::ScreenCutObserver cutScreen{ctx};
  RunState run{ctx, cutScreen};
  LogReader log;
  std::string line;
};

// ---- read notices ---------------------------------------------------------------------------

TEST_F(MailTest, ReadNoticesAreAnnouncedPerLineUntilAnEmptyLine) {
  EXPECT_TRUE(cut(CutMailReadNotices, {"  == メール送信状況 ==", "-----------", "ABC00012 たろう 12/20",
                                       "ABC00034 はなこ 12/21", "", "after"}));
  EXPECT_EQ(line, "");
  // The heading and the ruler below it are not announced. Each notice is copied unchanged behind
  // the fixed prefix, and the empty line ends the section with "after" still unread.
  EXPECT_EQ(cutLogText(), crlf({"◆メールが読まれました◇ by ABC00012 たろう 12/20",
                                "◆メールが読まれました◇ by ABC00034 はなこ 12/21"}));
  EXPECT_TRUE(mailFiles().empty());
}

// ---- received mail --------------------------------------------------------------------------

TEST_F(MailTest, ReceivedMailGoesToTheCommonLogAndIsAppended) {
  const std::string header = receivedHeader("ABC00012", "たろう");
  std::ofstream(dir / "mail" / "__mail__.log", std::ios::binary) << "older\r\n";
  // The line of two blanks belongs to the mail and must be saved, since blank text does not end
  // this section. The delete prompt does, and it is not saved itself.
  EXPECT_TRUE(cut(CutReceivedMail, {header, "こんにちは。", "  ", "またね", "削除しますか(Y/N)", "after"}));
  EXPECT_EQ(U8(line), "削除しますか(Y/N)");
  EXPECT_EQ(mailFile("__mail__.log"), "older\r\n" + crlf({header, "こんにちは。", "  ", "またね"}));
  // Byte 45 is the blank before "from:", so the announcement shows " from: ABC00012 たろう".
  // Everything before it is ASCII, so the offset is the same in UTF-8 and in Shift-JIS.
  std::string shown = header.substr(45);
  EXPECT_EQ(cutLogText(), crlf({"■受信メールを切り出しました□" + shown}));
}

TEST_F(MailTest, ReceivedMailWithIdMailGoesToTheSendersLog) {
  ctx.settings.ID_MAIL = 1;
  // The six-character ID is filled to the field's eight bytes, and the file name must come out
  // without those blanks, as ABC012.ML.
  const std::string header = receivedHeader("ABC012  ", "ぼぶ");
  EXPECT_TRUE(cut(CutReceivedMail, {header, "本文", "削除しますか", "x"}));
  EXPECT_EQ(mailFiles(), std::vector<std::string>{"ABC012.ML"});
  EXPECT_EQ(mailFile("ABC012.ML"), crlf({header, "本文"}));
}

// The last line of a log is not taken, as the log may still grow. The mail is therefore saved up
// to the line before it, and the handler returns false.
TEST_F(MailTest, ReceivedMailCutByTheEndOfTheLogKeepsAllButTheLastLine) {
  const std::string header = receivedHeader("ABC00012", "たろう");
  EXPECT_FALSE(cut(CutReceivedMail, {header, "一行目", "最後の行"}));
  EXPECT_EQ(mailFile("__mail__.log"), crlf({header, "一行目"}));
}

TEST_F(MailTest, SenderIdsThatCannotBeFileNamesSaveNothing) {
  ctx.settings.ID_MAIL = 1;
  // The IDs hold path separators, a drive colon or a control byte. The last literal is split in
  // two because C and D are hex digits and would otherwise be read as part of the \x01 escape.
  const std::vector<std::string> ids{"../../x", "AB\\CD", "C:EVIL", "AB/CD",
                                     "AB\x01"
                                     "CD"};
  for (const auto& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(cut(CutReceivedMail, {receivedHeader(id, "x"), "本文", "削除しますか", "x"}));
    EXPECT_EQ(U8(line), "削除しますか"); // the section is still consumed
  }
  // A header too short to hold an ID.
  EXPECT_TRUE(cut(CutReceivedMail, {"Mail          (0001)", "本文", "削除しますか", "x"}));
  EXPECT_TRUE(mailFiles().empty());
  std::vector<std::string> parent;
  for (const auto& e : fs::directory_iterator(dir)) parent.push_back(e.path().filename().string());
  std::sort(parent.begin(), parent.end());
  // A.LOG and the cut log come from the fixture itself, so anything else beside mail/ would be a
  // file saved under one of these IDs.
  EXPECT_EQ(parent, (std::vector<std::string>{"A.LOG", "ZELK_LOG.TXT", "mail"}));
  std::string cutLog = cutLogText();
  const std::string why = SJ("ファイル名に使えないID");
  size_t reasons = 0;
  for (size_t at = cutLog.find(why); at != std::string::npos; at = cutLog.find(why, at + 1)) ++reasons;
  // Five unusable IDs and the one header too short for an ID give six reasons, one for each
  // refused mail.
  EXPECT_EQ(reasons, ids.size() + 1);
  EXPECT_EQ(cutLog.find('\x1b'), std::string::npos);
}

// ---- sent mail ------------------------------------------------------------------------------

const std::vector<std::string> kTwoRecipients{"MAIL to: ABC00012 たろう", "         ABC00034 はなこ  "};

// The first list is taken by value, so shared constants such as kTwoRecipients stay unchanged and
// calls can be nested.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// After the recipient block: M1, M2, the editor's prompt and ruler, the text, the end mark,
// a line the editor still shows, and the host's confirmation.
const std::string kM1 = "Title : ごあいさつ                                 (送信)";
// Tests rely on the positions here: the last two entries are the confirmation and one line after
// it, and a test drops them with end() - 2.
const std::vector<std::string> kSession{kM1,
                                        "----------------",
                                        "本文を入力してください",
                                        "----+----1----+----2",
                                        "はじめまして。",
                                        "よろしく。",
                                        "/es",
                                        "送信しますか(Y/N)",
                                        "メール送信終了しました",
                                        "after"};

TEST_F(MailTest, SentMailGoesWholeToTheCommonLogAfterTheConfirmation) {
  EXPECT_TRUE(cut(CutSentMail, concat(concat(kTwoRecipients, {""}), kSession)));
  EXPECT_EQ(U8(line), "メール送信終了しました");
  std::vector<std::string> saved = concat(kTwoRecipients, {""});
  // The common log keeps the session as it was shown, with prompt, ruler and end mark, but stops
  // before the confirmation.
  saved.insert(saved.end(), kSession.begin(), kSession.end() - 2);
  EXPECT_EQ(mailFile("__mail_s.log"), crlf(saved));
  // The 15 full-width characters of the announcement take 30 bytes in Shift-JIS. Three blanks and
  // "to: " put the first ID at byte 37, and 32 + 5 blanks put the second one right below it. The
  // blanks after the second handle are dropped.
  EXPECT_EQ(cutLogText(), crlf({"□送信メールを切り出しました■   to: ABC00012 たろう",
                                std::string(32, ' ') + "     ABC00034 はなこ"}));
}

TEST_F(MailTest, SentMailWithIdMailGivesEachRecipientTheSameText) {
  ctx.settings.ID_MAIL = 1;
  EXPECT_TRUE(cut(CutSentMail, concat(concat(kTwoRecipients, {""}), kSession)));
  EXPECT_EQ(mailFiles(), (std::vector<std::string>{"ABC00012.ML", "ABC00034.ML"}));
  // The title is cut to 46 bytes after conversion, since columns count Shift-JIS bytes. The six
  // bytes of "  to: " follow, so the ID lands at index 52, as in a received mail's header.
  const std::string m1 = SJ(kM1).substr(0, 46);
  // A copy for one recipient keeps M2 and the typed text, without the prompt, the ruler, the end
  // mark or the send question. An empty line closes it.
  const std::string text = crlf({"----------------", "はじめまして。", "よろしく。"}) + "\r\n";
  std::string first = mailFile("ABC00012.ML"), second = mailFile("ABC00034.ML");
  EXPECT_EQ(first, m1 + "  to: ABC00012 " + SJ("たろう") + "\r\n" + text);
  EXPECT_EQ(second, m1 + "  to: ABC00034 " + SJ("はなこ") + "\r\n" + text);
  // The mail box viewer finds the partner in columns 53-60 of the header.
  EXPECT_EQ(first.substr(52, 8), "ABC00012");
}

TEST_F(MailTest, ShortFirstLineIsBlankFilledSoTheIdStaysInPlace) {
  ctx.settings.ID_MAIL = 1;
  // The Xmodem line stands in the ruler's place here: the text starts after it and it is not
  // saved. There is no /es either, so the confirmation alone ends the text. "Title" has 5 bytes
  // and gets 41 blanks to reach 46.
  EXPECT_TRUE(cut(CutSentMail, {"MAIL to: ABC00012", "", "Title", "M2", "X:Xmodem で送信", "本文",
                                "メール送信終了", "after"}));
  std::string saved = mailFile("ABC00012.ML");
  EXPECT_EQ(saved, "Title" + std::string(41, ' ') + "  to: ABC00012\r\nM2\r\n" + SJ("本文") + "\r\n\r\n");
  EXPECT_EQ(saved.substr(52, 8), "ABC00012");
}

// A long mail goes to the work file on the way, a short one does not: both arrive whole, and
// the work file, with one an earlier program left, is gone at the end.
TEST_F(MailTest, SentMailOfAnyLengthArrivesWholeAndLeavesNoWorkFile) {
  for (size_t lines : {size_t{3}, size_t{6000}}) { // 6000 lines of 70 bytes pass the memory part
    SCOPED_TRACE(lines);
    // Each pass starts with an empty folder, or the long mail would meet the ID files of the short
    // one.
    fs::remove_all(dir / "mail");
    fs::create_directories(dir / "mail");
    std::ofstream(dir / "mail" / "mails.tmp", std::ios::binary) << "left behind\r\n";
    ctx.settings.ID_MAIL = 1;
    std::vector<std::string> text;
    for (size_t i = 0; i < lines; ++i) text.push_back("行" + std::to_string(i) + std::string(60, 'x'));
    EXPECT_TRUE(
        cut(CutSentMail,
            concat(concat({"MAIL to: ABC00012", "         ABC00034", "", kM1, "M2", "----+----1"}, text),
                   {"/es", "メール送信終了", "x"})));
    EXPECT_EQ(mailFiles(), (std::vector<std::string>{"ABC00012.ML", "ABC00034.ML"}));
    const std::string body = crlf(concat({"M2"}, text)) + "\r\n";
    // The first line differs between the copies because it names the recipient, so the comparison
    // starts after its CR LF.
    EXPECT_EQ(mailFile("ABC00034.ML").substr(mailFile("ABC00034.ML").find("\r\n") + 2), body);
    EXPECT_EQ(mailFile("ABC00012.ML").substr(mailFile("ABC00012.ML").find("\r\n") + 2), body);
  }
}

TEST_F(MailTest, SentMailWithoutConfirmationLeavesNoTrace) {
  struct Case {
    int idMail;
    std::vector<std::string> after; // lines after the recipient block
    bool logGoesOn;
    std::string endLine; // UTF-8
  };
  // Mail is saved when the host confirms it and the log goes on after that. A failure message, a
  // return to the mail box prompt or a confirmation on the log's last line saves nothing. With
  // ID_MAIL set, a confirmation before the ruler does not count either.
  const std::vector<Case> cases{
      {0, {"Title", "本文", "メール送信失敗しました", "x"}, true, "メール送信失敗しました"},
      {0, {"Title", "本文", "メールボックス (R,W,Q) ?", "x"}, true, "メールボックス (R,W,Q) ?"},
      {0, {"Title", "本文", "メール送信終了"}, false, "メール送信終了"}, // the log's last line
      {1, {"Title", "M2", "----+----1", "本文", "メール送信失敗", "x"}, true, "メール送信失敗"},
      {1, {"Title", "M2", "----+----1", "本文", "メール送信終了"}, false, "メール送信終了"},
      // A host reply before the ruler ends the section there instead of running on.
      {1, {"Title", "メールボックス", "== FileList DATA", "x"}, true, "メールボックス"},
      {1,
       {"Title", "M2", "メール送信終了", "----+----1", "x", "メール送信終了", "y"},
       true,
       "メール送信終了"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ctx.settings.ID_MAIL = cases[i].idMail;
    EXPECT_EQ(cut(CutSentMail, concat({"MAIL to: ABC00012", ""}, cases[i].after)), cases[i].logGoesOn);
    EXPECT_EQ(U8(line), cases[i].endLine);
    // In the last case both confirmations read the same, so the end line cannot tell which one
    // stopped the handler. The empty folder does: running on to the second would have saved a
    // mail.
    EXPECT_TRUE(mailFiles().empty());
  }
  EXPECT_EQ(cutLogText(), "");
}

TEST_F(MailTest, RecipientBlockBeyondTheTableCopiesToTheFirstSixteen) {
  ctx.settings.ID_MAIL = 1;
  // This local list hides the fixture's reader of the same name, while cut() still uses the
  // reader.
  std::vector<std::string> log{"MAIL to: ABC00001"};
  for (int i = 2; i <= 20; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "ABC%05d", i);
    log.push_back(std::string(9, ' ') + id);
  }
  log = concat(concat(log, {""}), {"Title", "M2", "----+----1", "本文", "メール送信終了", "x"});
  EXPECT_TRUE(cut(CutSentMail, log));
  std::vector<std::string> files = mailFiles();
  ASSERT_EQ(files.size(), 16u);
  // The names are sorted and there are sixteen, so these two ends show that recipients 1 to 16 got
  // a copy and later ones did not.
  EXPECT_EQ(files.front(), "ABC00001.ML");
  EXPECT_EQ(files.back(), "ABC00016.ML");
  std::string cutLog = cutLogText();
  EXPECT_NE(cutLog.find("ABC00016"), std::string::npos);
  EXPECT_EQ(cutLog.find("ABC00017"), std::string::npos);
}

TEST_F(MailTest, UnusableRecipientIdIsSkippedOthersStillGetTheirCopy) {
  ctx.settings.ID_MAIL = 1;
  // The unusable ID fills the field's eight bytes exactly, so it is refused for its characters and
  // not for its length.
  EXPECT_TRUE(cut(CutSentMail, {"MAIL to: ../../ab", "         ABC00034", "", "Title", "M2", "----+----1",
                                "本文", "メール送信終了", "x"}));
  EXPECT_EQ(mailFiles(), std::vector<std::string>{"ABC00034.ML"});
}

} // namespace

namespace {

TEST_F(MailTest, MailThatCannotBeSavedIsReportedNotAnnouncedAsCut) {
  struct Case {
    int idMail;
    SectionHandler handler;
    std::vector<std::string> log;
    std::string endLine;
  };
  const std::vector<Case> cases{
      {0, CutReceivedMail, {receivedHeader("ABC00012", "x"), "本文", "削除しますか", "x"}, "削除しますか"},
      {1, CutReceivedMail, {receivedHeader("ABC00012", "x"), "本文", "削除しますか", "x"}, "削除しますか"},
      {0, CutSentMail, {"MAIL to: ABC00012", "", "Title", "本文", "メール送信終了", "x"}, "メール送信終了"},
      {1,
       CutSentMail,
       {"MAIL to: ABC00012", "", "Title", "M2", "----+----1", "本文", "メール送信終了", "x"},
       "メール送信終了"},
  };
  // This folder is not created, so opening a mail file in it fails in both the common and the
  // per-ID form.
  ctx.settings.MAIL_DIR = (dir / "missing").string() + "/";
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ctx.settings.ID_MAIL = cases[i].idMail;
    // Cleared for each case, so the check below sees the error of this case and not one left by
    // the case before.
    ctx.lastError = 0;
    EXPECT_TRUE(cut(cases[i].handler, cases[i].log));
    EXPECT_EQ(U8(line), cases[i].endLine);
    EXPECT_NE(ctx.lastError, 0);
    std::string cutLog = cutLogText();
    EXPECT_EQ(cutLog.find(SJ("切り出しました")), std::string::npos);
    const std::string why = SJ("×メールを保存できませんでした");
    size_t reports = 0;
    for (size_t at = cutLog.find(why); at != std::string::npos; at = cutLog.find(why, at + 1)) ++reports;
    // The cut log grows over the whole loop, so the count rises by one with each case, from 1
    // after the first to 4 after the last.
    EXPECT_EQ(reports, i + 1);
  }
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

} // namespace
