// The cut's transaction: staged changes that reads see, all-or-nothing commit, recovery of a
// run that died, failures that undo, the per-net lock and the fault plan.
#include "platform/files.h"
#include "platform/files_textappend.h"
#include "platform/journal.h"
#include "platform/txn.h"
#include "support/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zelk::platform;

namespace {

class Txn : public ::testing::Test {
protected:
  zelk::testsupport::ScratchDrive drive{"zelk-txn"};
  const fs::path& root = drive.root();
  void SetUp() override {
    put("DB/APPEND.LOG", "old\r\n");
    put("DB/TABLE.VID", "AAAABBBB");
    put("DB/LIST.TXT", "old list");
    put("DB/ZELK.BAK", "backup");
    put("DB/GONE.TXT", "to delete");
  }
  void put(const std::string& rel, const std::string& bytes) {
    zelk::testsupport::writeBytes(root / rel, bytes);
  }
  // Every file of DB (dot names included) with its bytes.
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(root / "DB")) {
      out[e.path().filename().string()] = zelk::testsupport::slurp(e.path());
    }
    return out;
  }
  std::string read(const std::string& dos, Transaction* t) {
    std::string bytes;
    return readWholeFile(dos, bytes, t) == 0 ? bytes : "<missing>";
  }
  void appendLine(Transaction& t, const std::string& dos, const std::string& line) {
    File f;
    ASSERT_EQ(f.open(dos, OpenMode::Append, 0, &t), 0);
    ASSERT_EQ(f.writeLine(line), 0);
    ASSERT_EQ(f.close(), 0);
  }
  // Records of length 4, by number.
  void writeRecords(Transaction& t, const std::string& dos, const std::map<long, std::string>& records) {
    File f;
    ASSERT_EQ(f.open(dos, OpenMode::Random, 4, &t), 0);
    for (const auto& [n, record] : records) ASSERT_EQ(f.writeRecord(n, record), 0);
    ASSERT_EQ(f.close(), 0);
  }
  // One change of every kind; each read under the transaction sees it.
  void changeEverything(Transaction& t) {
    ASSERT_NO_FATAL_FAILURE(appendLine(t, "C:\\DB\\append.log", "new"));
    ASSERT_NO_FATAL_FAILURE(writeRecords(t, "C:\\DB\\TABLE.VID", {{2, "CCCC"}, {3, "DDDD"}}));
    ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "first", &t), 0);
    ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "last list", &t), 0);
    ASSERT_EQ(writeFileAtomic("C:\\DB\\NEW.TXT", "made", &t), 0);
    ASSERT_EQ(renameFile("C:\\DB\\ZELK.BAK", "C:\\DB\\ZELK.DAT", &t), 0);
    ASSERT_EQ(deleteFiles("C:\\DB\\GONE.TXT", &t), 0);

    EXPECT_EQ(read("C:\\DB\\APPEND.LOG", &t), "old\r\nnew\r\n");
    EXPECT_EQ(read("C:\\DB\\TABLE.VID", &t), "AAAACCCCDDDD");
    EXPECT_EQ(read("C:\\DB\\list.txt", &t), "last list");
    EXPECT_EQ(read("C:\\DB\\NEW.TXT", &t), "made");
    EXPECT_EQ(read("C:\\DB\\ZELK.DAT", &t), "backup");
    EXPECT_FALSE(fileExists("C:\\DB\\ZELK.BAK", &t));
    EXPECT_FALSE(fileExists("C:\\DB\\GONE.TXT", &t));
  }
  // A journal of this tree naming files of DB: its identity, DB as directory 0, the records
  // (each names its files in DB by plain name) and their commit record.
  std::string journalOf(const std::vector<std::vector<std::string>>& records, bool commit = true) const {
    std::string text = journal::record({"N", journal::identity((root / "DB" / "X").string())}) +
                       journal::record({"P", "0", fs::canonical(root / "DB").string()});
    for (std::vector<std::string> r : records) {
      r.insert(r.begin() + 1, "0");
      text += journal::record(r);
    }
    return commit ? text + journal::record({"C", std::to_string(records.size())}) : text;
  }
  static std::string sumOf(const std::string& bytes) { return std::to_string(journal::checksum(bytes)); }
  const std::map<std::string, std::string> committed{{"APPEND.LOG", "old\r\nnew\r\n"},
                                                     {"TABLE.VID", "AAAACCCCDDDD"},
                                                     {"LIST.TXT", "last list"},
                                                     {"NEW.TXT", "made"},
                                                     {"ZELK.DAT", "backup"}};
};

TEST_F(Txn, CommitMakesEveryChangeAtOnceAndLeavesNoTemporary) {
  const auto before = tree();
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  changeEverything(t);
  auto during = tree();
  during.erase(std::string(kJournalName));
  for (auto it = during.begin(); it != during.end();)
    it = it->first[0] == '.' ? during.erase(it) : std::next(it);
  EXPECT_EQ(during, before) << "a file changed before the commit";
  ASSERT_EQ(t.commit(), 0);
  EXPECT_EQ(tree(), committed);
}

TEST_F(Txn, RollbackAndAFailedWriteLeaveEverythingAsItWas) {
  const auto before = tree();
  {
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    changeEverything(t);
  } // destroyed without commit
  EXPECT_EQ(tree(), before);

  FaultPlan full;
  // 1: the commit's one journal write, the records and the staged bytes (a small file is kept
  // in memory until then); what comes after it is past the commit point.
  ASSERT_TRUE(full.parse("write:1:28"));
  Transaction t("C:\\DB\\", &full);
  ASSERT_EQ(t.begin(), 0);
  File app;
  ASSERT_EQ(app.open("C:\\DB\\APPEND.LOG", OpenMode::Append, 0, &t), 0);
  // Kept in memory: the injected failure comes at the commit, where the bytes go to the journal.
  (void)app.writeLine("new");
  (void)app.close();
  EXPECT_NE(t.commit(), 0);
  EXPECT_TRUE(t.failed());
  // The bytes failed on their way into the journal: the message names it.
  EXPECT_NE(t.failureText().find(std::string(kJournalName)), std::string::npos) << t.failureText();
  t.rollback();
  EXPECT_EQ(tree(), before);
}

// A file rewritten again and again in a run, or deleted and made again, keeps the temporaries
// it had: no new file per version. Every read sees the version written last, a rewrite given
// up leaves the one before it, and the commit leaves the last version only.
TEST_F(Txn, RewritesWithinARunMakeNoNewTemporaries) {
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : tree())
      if (name[0] == '.') names.push_back(name);
    return names;
  };
  // Small versions are kept in memory (no temporary file at all); big ones each get one file.
  for (const size_t big : {size_t(0), size_t(300 * 1024)}) {
    std::vector<std::string> first;
    for (const std::string name : {"v1", "version 2", "3"}) {
      const std::string version = name + std::string(big, '.');
      SCOPED_TRACE(name + std::string(big ? " (big)" : ""));
      ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", version, &t), 0);
      EXPECT_EQ(read("C:\\DB\\list.txt", &t), version);
      File work;
      ASSERT_EQ(work.open("C:\\DB\\WORK.TMP", OpenMode::Output, 0, &t), 0);
      ASSERT_EQ(work.writeLine(version), 0);
      ASSERT_EQ(work.close(), 0);
      EXPECT_EQ(read("C:\\DB\\WORK.TMP", &t), version + "\r\n");
      ASSERT_EQ(deleteFiles("C:\\DB\\WORK.TMP", &t), 0);
      EXPECT_FALSE(fileExists("C:\\DB\\WORK.TMP", &t));
      if (name == "v1") first = temporaries();
      EXPECT_EQ(temporaries(), first);
    }
    EXPECT_EQ(first.size(), big ? 2u : 0u);
  }
  ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "3", &t), 0);
  {
    AtomicFile givenUp;
    ASSERT_EQ(givenUp.open("C:\\DB\\LIST.TXT", &t), 0);
    ASSERT_EQ(givenUp.write("never"), 0);
  }
  EXPECT_EQ(read("C:\\DB\\LIST.TXT", &t), "3");
  ASSERT_EQ(t.commit(), 0);
  EXPECT_EQ(tree().at("LIST.TXT"), "3");
  EXPECT_TRUE(temporaries().empty());
  EXPECT_FALSE(fs::exists(root / "DB" / "WORK.TMP"));
}

// A staged file that gets shorter contents within the run never shows its old bytes: not to a
// read, a size, a record read past the new end, an append, nor on disk after the commit.
TEST_F(Txn, ShorterContentsNeverShowOldBytes) {
  auto output = [](Transaction& t, const std::string& bytes) {
    File f;
    ASSERT_EQ(f.open("C:\\DB\\WORK.DAT", OpenMode::Output, 0, &t), 0);
    ASSERT_EQ(f.write(bytes), 0);
    ASSERT_EQ(f.close(), 0);
  };
  auto records = [](Transaction& t, const std::string& bytes) {
    File f;
    ASSERT_EQ(f.open("C:\\DB\\WORK.DAT", OpenMode::Random, 2, &t), 0);
    for (size_t i = 0; i < bytes.size(); i += 2)
      ASSERT_EQ(f.writeRecord(static_cast<long>(i / 2 + 1), bytes.substr(i, 2)), 0);
  };
  auto append = [](Transaction& t, const std::string& bytes) {
    File f;
    ASSERT_EQ(f.open("C:\\DB\\WORK.DAT", OpenMode::Append, 0, &t), 0);
    ASSERT_EQ(f.write(bytes), 0);
  };
  struct Case {
    const char* what;
    std::function<void(Transaction&)> steps;
    std::string expected;
  };
  const Case cases[] = {
      {"records, then output",
       [&](Transaction& t) {
         records(t, "0123456789");
         output(t, "ab");
       },
       "ab"},
      {"output, delete, output",
       [&](Transaction& t) {
         output(t, "0123456789");
         ASSERT_EQ(deleteFiles("C:\\DB\\WORK.DAT", &t), 0);
         output(t, "xy");
       },
       "xy"},
      {"rewritten shorter, then appended",
       [&](Transaction& t) {
         ASSERT_EQ(writeFileAtomic("C:\\DB\\WORK.DAT", "0123456789", &t), 0);
         ASSERT_EQ(writeFileAtomic("C:\\DB\\WORK.DAT", "abc", &t), 0);
         append(t, "Z");
       },
       "abcZ"},
      {"output emptied",
       [&](Transaction& t) {
         output(t, "0123456789");
         output(t, "");
       },
       ""},
      {"emptied, then records",
       [&](Transaction& t) {
         output(t, "0123456789");
         output(t, "");
         records(t, "ab");
       },
       "ab"},
      {"rewritten, then a gap over the old bytes",
       [&](Transaction& t) {
         output(t, "0123456789");
         File f;
         ASSERT_EQ(f.open("C:\\DB\\WORK.DAT", OpenMode::Output, 0, &t), 0);
         ASSERT_EQ(f.seek(5), 0);
         ASSERT_EQ(f.write("y"), 0);
       },
       std::string(5, '\0') + "y"},
      {"deleted, then a gap over the old bytes",
       [&](Transaction& t) {
         output(t, "0123456789");
         ASSERT_EQ(deleteFiles("C:\\DB\\WORK.DAT", &t), 0);
         File f;
         ASSERT_EQ(f.open("C:\\DB\\WORK.DAT", OpenMode::Output, 0, &t), 0);
         ASSERT_EQ(f.seek(3), 0);
         ASSERT_EQ(f.write("y"), 0);
       },
       std::string(3, '\0') + "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root / "DB" / "WORK.DAT");
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    c.steps(t);
    EXPECT_EQ(read("C:\\DB\\WORK.DAT", &t), c.expected);
    long size = -1;
    EXPECT_EQ(fileSize("C:\\DB\\WORK.DAT", size, &t), 0);
    EXPECT_EQ(size, static_cast<long>(c.expected.size()));
    {
      File f;
      ASSERT_EQ(f.open("C:\\DB\\WORK.DAT", OpenMode::Random, 1, &t), 0);
      EXPECT_EQ(f.size(), static_cast<long>(c.expected.size()));
      std::string past;
      ASSERT_EQ(f.readRecord(static_cast<long>(c.expected.size()) + 1, past), 0);
      EXPECT_EQ(past, " ");
    }
    ASSERT_EQ(t.commit(), 0);
    EXPECT_EQ(tree().at("WORK.DAT"), c.expected);
  }
}

// A record file the run holds open is read by name, by its size and by a second opening as it
// has been written so far, small or grown large, and reaches the disk whole at the commit.
TEST_F(Txn, AFileHeldOpenReadsBackAsWritten) {
  for (const long records : {3L, 40000L}) { // 24 bytes, then well past what is kept in memory
    SCOPED_TRACE(records);
    put("DB/TABLE.VID", "AAAABBBB");
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    File table;
    ASSERT_EQ(table.open("C:\\DB\\TABLE.VID", OpenMode::Random, 8, &t), 0);
    std::string expected = "AAAABBBB";
    expected.resize(static_cast<size_t>(records) * 8, ' ');
    for (long n : {records, 2L, 1L, records / 2 + 1}) {
      const std::string rec = "R" + std::to_string(n % 10000000);
      ASSERT_EQ(table.writeRecord(n, rec), 0);
      expected.replace(static_cast<size_t>(n - 1) * 8, 8, (rec + "        ").substr(0, 8));
    }
    EXPECT_EQ(read("C:\\DB\\TABLE.VID", &t), expected);
    long size = 0;
    EXPECT_EQ(fileSize("C:\\DB\\TABLE.VID", size, &t), 0);
    EXPECT_EQ(size, static_cast<long>(expected.size()));
    File second;
    ASSERT_EQ(second.open("C:\\DB\\table.vid", OpenMode::Random, 8, &t), 0);
    std::string rec;
    ASSERT_EQ(second.readRecord(2, rec), 0);
    EXPECT_EQ(rec, "R2      ");
    ASSERT_EQ(second.writeRecord(1, "SECOND"), 0); // seen by the first opening too
    expected.replace(0, 8, "SECOND  ");
    ASSERT_EQ(table.readRecord(1, rec), 0);
    EXPECT_EQ(rec, "SECOND  ");
    ASSERT_EQ(second.close(), 0);
    ASSERT_EQ(table.close(), 0);
    ASSERT_EQ(t.commit(), 0);
    EXPECT_EQ(tree().at("TABLE.VID"), expected);
  }
}

// More files than the run keeps open: the ones closed to make room (their records kept in
// memory, a shortened one, an append) lose nothing, whether written again or not.
TEST_F(Txn, FilesClosedToMakeRoomKeepEverythingWritten) {
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  constexpr int kFiles = static_cast<int>(Transaction::kOpenTemps) * 2;
  std::map<std::string, std::string> expected;
  auto name = [](int i) { return "R" + std::to_string(i) + ".REC"; };
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      File f;
      ASSERT_EQ(f.open("C:\\DB\\" + name(i), OpenMode::Random, 4, &t), 0);
      const std::string rec = round == 0 ? "a" + std::to_string(i % 1000) : "b";
      ASSERT_EQ(f.writeRecord(round + 1, rec), 0);
      expected[name(i)] += (rec + "    ").substr(0, 4);
    }
  }
  ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "much longer than it will be", &t), 0);
  ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "short", &t), 0);
  File log;
  ASSERT_EQ(log.open("C:\\DB\\APPEND.LOG", OpenMode::Append, 0, &t), 0);
  ASSERT_EQ(log.writeLine("new"), 0);
  ASSERT_EQ(log.close(), 0);
  for (int i = kFiles; i < kFiles + static_cast<int>(Transaction::kOpenTemps); ++i) { // push them all out
    File f;
    ASSERT_EQ(f.open("C:\\DB\\" + name(i), OpenMode::Random, 4, &t), 0);
    ASSERT_EQ(f.writeRecord(1, "z"), 0);
    expected[name(i)] = "z   ";
  }
  for (int i : {0, kFiles / 2, kFiles - 1}) EXPECT_EQ(read("C:\\DB\\" + name(i), &t), expected[name(i)]) << i;
  EXPECT_EQ(read("C:\\DB\\LIST.TXT", &t), "short");
  ASSERT_EQ(t.commit(), 0);
  const auto after = tree();
  for (const auto& [file, bytes] : expected) EXPECT_EQ(after.at(file), bytes) << file;
  EXPECT_EQ(after.at("LIST.TXT"), "short");
  EXPECT_EQ(after.at("APPEND.LOG"), "old\r\nnew\r\n");
}

// Files kept in memory that become files (grown past what all of them may take) are closed as
// the others are: a run of many of them stays within the descriptors a process may have.
TEST_F(Txn, KeptFilesMadeFilesStayWithinTheDescriptorLimit) {
  struct Limit {
    struct rlimit was;
    Limit() {
      ::getrlimit(RLIMIT_NOFILE, &was);
      struct rlimit low = was;
      low.rlim_cur = std::min<rlim_t>(was.rlim_cur, Transaction::kOpenTemps + 100);
      ::setrlimit(RLIMIT_NOFILE, &low);
    }
    ~Limit() { ::setrlimit(RLIMIT_NOFILE, &was); }
  } limit;
  constexpr int kFiles = 2000; // 2 KiB each: the memory all of them may take, and more
  const std::string bytes(2048, 'k');
  auto name = [](int i) { return "C:\\DB\\K" + std::to_string(i) + ".TXT"; };
  {
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    for (int i = 0; i < kFiles; ++i) ASSERT_EQ(writeFileAtomic(name(i), bytes, &t), 0) << i;
    for (int i = 0; i < kFiles; ++i) {
      File f;
      ASSERT_EQ(f.open(name(i), OpenMode::Append, 0, &t), 0) << i;
      ASSERT_EQ(f.write("+"), 0);
      ASSERT_EQ(f.close(), 0) << i << ": " << t.failureText();
    }
    EXPECT_EQ(t.commit(), 0) << t.failureText();
  }
  for (int i : {0, kFiles / 2, kFiles - 1}) EXPECT_EQ(read(name(i), nullptr), bytes + "+") << i;
}

// Under a file-size limit, a file appended to and then rewritten whole is judged by its new
// size alone: it fits.
TEST_F(Txn, ARewrittenAppendIsJudgedByItsNewSize) {
  put("DB/APPEND.LOG", std::string(900, 'o'));
  struct Limit {
    struct rlimit was;
    Limit() {
      ::getrlimit(RLIMIT_FSIZE, &was);
      struct rlimit low = was;
      low.rlim_cur = 1000;
      ::setrlimit(RLIMIT_FSIZE, &low);
    }
    ~Limit() { ::setrlimit(RLIMIT_FSIZE, &was); }
  };
  ignoreFileSizeSignal();
  {
    Limit limit;
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    ASSERT_NO_FATAL_FAILURE(appendLine(t, "C:\\DB\\APPEND.LOG", "new"));
    ASSERT_EQ(writeFileAtomic("C:\\DB\\APPEND.LOG", std::string(200, 'n'), &t), 0);
    EXPECT_EQ(t.commit(), 0) << t.failureText();
  }
  EXPECT_EQ(tree().at("APPEND.LOG"), std::string(200, 'n'));
}

// A file the run wrote and then moved to another directory keeps its contents, whether its old
// name is written again or its temporary is closed to make room.
TEST_F(Txn, AFileMovedToAnotherDirectoryKeepsItsContents) {
  fs::create_directories(root / "DB" / "SUB");
  for (const bool again : {true, false}) {
    SCOPED_TRACE(again ? "old name written again" : "closed to make room");
    fs::remove(root / "DB" / "SUB" / "A.TXT");
    fs::remove(root / "DB" / "A.TXT");
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    ASSERT_EQ(writeFileAtomic("C:\\DB\\A.TXT", "hello", &t), 0);
    ASSERT_EQ(renameFile("C:\\DB\\A.TXT", "C:\\DB\\SUB\\A.TXT", &t), 0);
    if (again) {
      ASSERT_EQ(writeFileAtomic("C:\\DB\\A.TXT", "zz", &t), 0);
    } else {
      for (int i = 0; i < static_cast<int>(Transaction::kOpenTemps) + 40; ++i)
        ASSERT_EQ(writeFileAtomic("C:\\DB\\F" + std::to_string(i) + ".TXT", "q", &t), 0);
    }
    EXPECT_EQ(read("C:\\DB\\SUB\\A.TXT", &t), "hello");
    ASSERT_EQ(t.commit(), 0);
    EXPECT_EQ(zelk::testsupport::slurp(root / "DB" / "SUB" / "A.TXT"), "hello");
    EXPECT_EQ(read("C:\\DB\\A.TXT", nullptr), again ? "zz" : "<missing>");
  }
}

// A record file opened for reading by its name sees the writes made after it was opened.
TEST_F(Txn, AReaderByNameSeesLaterRecordWrites) {
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  File table;
  ASSERT_EQ(table.open("C:\\DB\\TABLE.VID", OpenMode::Random, 4, &t), 0);
  ASSERT_EQ(table.writeRecord(1, "XXXX"), 0);
  File in;
  ASSERT_EQ(in.open("C:\\DB\\TABLE.VID", OpenMode::Input, 0, &t), 0);
  ASSERT_EQ(table.writeRecord(1, "YYYY"), 0);
  std::string line;
  ASSERT_EQ(in.readLine(line), 0);
  EXPECT_EQ(line, "YYYYBBBB");
}

// A file still open for appending when it is read back whole (or its size asked) keeps what is
// written to it after.
TEST_F(Txn, AnAppendStillOpenWhenReadBackKeepsItsLaterWrites) {
  for (const size_t size : {size_t(70 * 1024), size_t(300 * 1024)}) { // written out at once, kept or not
    SCOPED_TRACE(size);
    put("DB/APPEND.LOG", "old\r\n");
    const std::string first(size, 'x');
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    File app;
    ASSERT_EQ(app.open("C:\\DB\\APPEND.LOG", OpenMode::Append, 0, &t), 0);
    ASSERT_EQ(app.write(first), 0);
    EXPECT_EQ(read("C:\\DB\\APPEND.LOG", &t).substr(0, 5), "old\r\n");
    ASSERT_EQ(app.write("later"), 0);
    ASSERT_EQ(app.close(), 0);
    EXPECT_EQ(read("C:\\DB\\APPEND.LOG", &t), "old\r\n" + first + "later");
    ASSERT_EQ(t.commit(), 0);
    EXPECT_EQ(tree().at("APPEND.LOG"), "old\r\n" + first + "later");
  }
}

// A run that died: before its commit point it is undone, after it it is finished.
TEST_F(Txn, RecoveryUndoesOrFinishesADeadRun) {
  const auto before = tree();
  for (const char* dieAt : {"before", "after"}) {
    SCOPED_TRACE(dieAt);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      FaultPlan plan;
      plan.parse("rename:2:kill"); // the second rename of the commit is after its point
      Transaction t("C:\\DB\\", std::string(dieAt) == "after" ? &plan : nullptr);
      t.begin();
      changeEverything(t);
      if (std::string(dieAt) == "after") t.commit();
      ::_exit(0); // no destructor: the journal and the temporaries stay
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists(root / "DB" / std::string(kJournalName)));
    std::string report;
    ASSERT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0);
    if (std::string(dieAt) == "before") {
      EXPECT_EQ(report, "rolled back");
      EXPECT_EQ(tree(), before);
    } else {
      EXPECT_EQ(report, "committed");
      EXPECT_EQ(tree(), committed);
    }
  }
  std::string report;
  EXPECT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0);
  EXPECT_EQ(report, ""); // nothing left to do
}

// A user who keeps a file elsewhere behind a link keeps the link: the file behind it changes.
TEST_F(Txn, LinkedFilesChangeBehindTheirLinks) {
  put("ELSEWHERE/LIST.TXT", "old");
  put("ELSEWHERE/MAIL.LOG", "a\r\n");
  fs::create_symlink(root / "ELSEWHERE" / "LIST.TXT", root / "DB" / "LINKED.TXT");
  fs::create_symlink(root / "ELSEWHERE" / "MAIL.LOG", root / "DB" / "LINKED.LOG");
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  ASSERT_EQ(writeFileAtomic("C:\\DB\\LINKED.TXT", "new", &t), 0);
  File log;
  ASSERT_EQ(log.open("C:\\DB\\LINKED.LOG", OpenMode::Append, 0, &t), 0);
  ASSERT_EQ(log.writeLine("b"), 0);
  ASSERT_EQ(log.close(), 0);
  ASSERT_EQ(t.commit(), 0);
  for (const char* link : {"LINKED.TXT", "LINKED.LOG"})
    EXPECT_TRUE(fs::is_symlink(root / "DB" / link)) << link;
  EXPECT_EQ(read("C:\\ELSEWHERE\\LIST.TXT", nullptr), "new");
  EXPECT_EQ(read("C:\\ELSEWHERE\\MAIL.LOG", nullptr), "a\r\nb\r\n");
}

// A committed append, carried out by a recovery, goes where the file ends now: after text the
// user added since (kept, and said), at the end of a file that shrank; an append done already,
// or done in part before a power loss, is not repeated. A second recovery changes nothing.
TEST_F(Txn, RecoveredAppendsKeepOthersBytesAndAreNeverRepeated) {
  struct Case {
    const char* name;
    const char* before; // the file as the recovery finds it
    const char* after;
    bool noted; // the report names the file: text was there that the run did not write
    int goesAt; // where the delta goes: a journal holding it says so before it is made
  } cases[] = {{"emptied", "", "new\r\n", false, 0},
               {"shorter", "o", "onew\r\n", false, 1},
               {"missing", nullptr, "new\r\n", false, 0},
               {"unchanged", "old\r\n", "old\r\nnew\r\n", false, 5},
               {"applied", "old\r\nnew\r\n", "old\r\nnew\r\n", false, 5},
               {"partly applied", "old\r\nne", "old\r\nnew\r\n", false, 5},
               {"user line added since", "old\r\nuser\r\n", "old\r\nuser\r\nnew\r\n", true, 11}};
  const std::string delta = ".APPEND.LOG.zelk-1-1";
  // The delta in a temporary beside the file, or in the journal after its record.
  const std::string inTemp = journalOf({{"A", "APPEND.LOG", delta, "5", "5", sumOf("new\r\n")}});
  auto inJournal = [&](int base) {
    return journalOf({}, false) +
           journal::record({"X", "0", "APPEND.LOG", std::to_string(base), "5", sumOf("new\r\n")}) +
           "new\r\n" + journal::record({"C", "1"});
  };
  for (const bool temporary : {true, false})
    for (const Case& c : cases) {
      const std::string journal = temporary ? inTemp : inJournal(5);
      SCOPED_TRACE(c.name + std::string(temporary ? " (temporary)" : ""));
      // A run committed one append of "new" to the 5-byte file, then died.
      if (temporary) put("DB/" + delta, "new\r\n");
      put("DB/" + std::string(kJournalName), journal);
      if (c.before)
        put("DB/APPEND.LOG", c.before);
      else
        fs::remove(root / "DB" / "APPEND.LOG");
      std::string report;
      ASSERT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0) << report;
      EXPECT_EQ(report.substr(0, 9), "committed");
      EXPECT_EQ(report.find("APPEND.LOG") != std::string::npos, c.noted) << report;
      EXPECT_EQ(read("C:\\DB\\APPEND.LOG", nullptr), c.after);
      // As if it died before the journal went (the delta's temporary is gone once it went
      // anywhere but the old end).
      put("DB/" + std::string(kJournalName), temporary ? journal : inJournal(c.goesAt));
      ASSERT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0) << report;
      EXPECT_EQ(read("C:\\DB\\APPEND.LOG", nullptr), c.after);
    }
}

// A journal recovery cannot trust is refused: the report says why, the journal stays for the
// user, and no file inside the net or outside it changes.
TEST_F(Txn, AHostileOrDamagedJournalIsRefusedAndChangesNothing) {
  put("OUTSIDE/VICTIM.TXT", "keep me");
  put("DB/.LIST.TXT.zelk-1-1", "hostile");
  fs::create_symlink(root / "OUTSIDE" / "VICTIM.TXT", root / "DB" / "LINK.TXT");
  const std::string outside = fs::canonical(root / "OUTSIDE").string();
  const std::string rename = journalOf({{"R", "LIST.TXT", ".LIST.TXT.zelk-1-1"}});
  auto withLine = [&](const std::vector<std::string>& fields) {
    std::string text = journalOf({}, false) + journal::record(fields);
    return text + journal::record({"C", "1"});
  };
  // The rename record loses its last bytes, and the commit record follows it.
  std::string cutShort = journalOf({{"R", "LIST.TXT", ".LIST.TXT.zelk-1-1"}}, false);
  cutShort = cutShort.substr(0, cutShort.size() - 6) + "\n";
  std::string flipped = rename;
  flipped[flipped.find("LIST.TXT")] ^= 0x01;
  struct Case {
    const char* name;
    std::string journal;
    const char* why;
  } cases[] = {
      {"absolute path",
       withLine({"R", "0", (root / "OUTSIDE" / "VICTIM.TXT").string(), ".LIST.TXT.zelk-1-1"}), "outside"},
      {"dot-dot", withLine({"D", "0", "../OUTSIDE/VICTIM.TXT"}), "outside"},
      {"a link leading outside", withLine({"D", "0", "LINK.TXT"}), "link"},
      {"a directory not the net's",
       journalOf({}, false) + journal::record({"P", "1", outside}) +
           journal::record({"D", "1", "VICTIM.TXT"}) + journal::record({"C", "1"}),
       "not one of the net's"},
      {"a file that is no temporary", withLine({"R", "0", "LIST.TXT", "ZELK.BAK"}), "no temporary"},
      {"a copied tree", journal::record({"N", outside}) + rename.substr(rename.find('\n') + 1),
       "another tree"},
      {"one flipped byte", flipped, "damaged"},
      {"a record cut short", cutShort + journal::record({"C", "1"}), "damaged"},
      {"new contents outside", withLine({"F", "0", "../OUTSIDE/VICTIM.TXT", "3", sumOf("new")}), "outside"},
      {"new contents damaged",
       journalOf({}, false) + journal::record({"F", "0", "LIST.TXT", "3", sumOf("new")}) + "neW" +
           journal::record({"C", "1"}),
       "damaged"},
      {"new contents after the commit record, cut short",
       journalOf({{"D", "GONE.TXT"}}) + journal::record({"F", "0", "LIST.TXT", "3", sumOf("new")}) + "ne",
       "after the commit record"},
      {"an append past any file's end",
       journalOf({}, false) +
           journal::record({"X", "0", "APPEND.LOG", "9223372036854775807", "3", sumOf("new")}) + "new" +
           journal::record({"C", "1"}),
       "out of range"},
      {"new contents cut short",
       journalOf({}, false) + journal::record({"F", "0", "LIST.TXT", "3", sumOf("new")}) + "ne" +
           journal::record({"C", "1"}),
       "damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put("DB/" + std::string(kJournalName), c.journal);
    const auto before = tree();
    std::string report;
    EXPECT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), kAccessError);
    EXPECT_NE(report.find(c.why), std::string::npos) << report;
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(zelk::testsupport::slurp(root / "OUTSIDE" / "VICTIM.TXT"), "keep me");
  }
}

// A journal that a power loss brought back after its run was on disk (its K record says so)
// changes nothing, though the files changed since: the terminal program emptied its send text.
TEST_F(Txn, AFinishedRunsJournalBroughtBackChangesNothing) {
  const std::string committedJournal = journalOf({}, false) +
                                       journal::record({"X", "0", "APPEND.LOG", "5", "5", sumOf("new\r\n")}) +
                                       "new\r\n" + journal::record({"C", "1"});
  put("DB/APPEND.LOG", "");
  put("DB/" + std::string(kJournalName), committedJournal + journal::record({"K", "1"}));
  std::string report;
  ASSERT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0) << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(read("C:\\DB\\APPEND.LOG", nullptr), "");
  EXPECT_FALSE(fs::exists(root / "DB" / std::string(kJournalName)));
  // A K record that is not the commit's own is no run's.
  put("DB/" + std::string(kJournalName), committedJournal + journal::record({"K", "2"}));
  EXPECT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), kAccessError);
  EXPECT_EQ(read("C:\\DB\\APPEND.LOG", nullptr), "");
}

// A run that dies before its commit point leaves the net's files alone however its journal is
// cut; the same journal whose renames had begun cannot be undone safely and is refused.
TEST_F(Txn, AJournalCutBeforeItsCommitRecordRollsBackOnlyWhenNothingWasDone) {
  put("DB/.LIST.TXT.zelk-1-1", "new list");
  const std::string torn = journalOf({{"R", "LIST.TXT", ".LIST.TXT.zelk-1-1"}}, false) + "C\t";
  put("DB/" + std::string(kJournalName), torn);
  std::string report;
  ASSERT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0);
  EXPECT_EQ(report, "rolled back");
  EXPECT_EQ(read("C:\\DB\\LIST.TXT", nullptr), "old list");
  put("DB/" + std::string(kJournalName), torn); // its temporary renamed already
  EXPECT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), kAccessError);
  EXPECT_NE(report.find("commit record is missing"), std::string::npos) << report;
  EXPECT_TRUE(fs::exists(root / "DB" / std::string(kJournalName)));
}

// What a killed rewrite or run leaves goes at the next open; only zelk's own temporaries of
// processes that are gone, never a user's dot file nor a running zelk's temporary.
TEST_F(Txn, LeftoversOfDeadProcessesGoOthersStay) {
  const pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) { // a rewrite killed before its rename
    AtomicFile f;
    if (f.open("C:\\DB\\LIST.TXT") != 0 || f.write("half") != 0) ::_exit(1);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(dead, &status, 0);
  ASSERT_EQ(status, 0);
  const std::string deadRun = ".ZELK.DAT.zelk-" + std::to_string(dead) + "-7";
  const std::string live = ".ZELK.DAT.zelk-" + std::to_string(::getpid()) + "-1";
  for (const std::string& name :
       {deadRun, live, std::string(".profile"), std::string(".X.zelk-"), std::string(".X.zelk-12-"),
        std::string(".X.zelk-ab-1"), std::string("NOTDOT.zelk-1-1")})
    put("DB/" + name, "x");
  std::vector<std::string> removed;
  ASSERT_EQ(removeLeftovers("C:\\DB\\", removed), 0);
  EXPECT_EQ(removed.size(), 2u); // the killed rewrite's temporary and the dead run's
  EXPECT_FALSE(fs::exists(root / "DB" / deadRun));
  for (const auto& e : fs::directory_iterator(root / "DB"))
    EXPECT_NE(e.path().filename().string().rfind(".LIST.TXT.zelk-", 0), 0u) << e.path();
  for (const char* kept : {".profile", ".X.zelk-", ".X.zelk-12-", ".X.zelk-ab-1", "NOTDOT.zelk-1-1"})
    EXPECT_TRUE(fs::exists(root / "DB" / kept)) << kept;
  EXPECT_TRUE(fs::exists(root / "DB" / live));
  EXPECT_EQ(read("C:\\DB\\LIST.TXT", nullptr), "old list");
}

// Two text appends to one file in a run (the cut's two requests): the second asks for the last
// byte, which leaves the staged append an append, so a file emptied meanwhile (the terminal
// program sent it) gets only the run's lines, not its old ones back.
TEST_F(Txn, TextAppendsStayAppends) {
  put("DB/SEND.TXT", "/es"); // left without its line end
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  for (const char* line : {"f*;....", "b*;...."}) {
    File f;
    ASSERT_EQ(openTextForAppend(f, "C:\\DB\\SEND.TXT", &t), 0);
    ASSERT_EQ(f.writeLine(line), 0);
    ASSERT_EQ(f.close(), 0);
  }
  put("DB/SEND.TXT", "");
  ASSERT_EQ(t.commit(), 0);
  EXPECT_EQ(read("C:\\DB\\SEND.TXT", nullptr), "\r\nf*;....\r\nb*;....\r\n");
}

// Lines another program adds to an appended file while the run goes on stay, before the run's.
TEST_F(Txn, AFileThatGrewDuringTheRunKeepsItsNewBytes) {
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  ASSERT_NO_FATAL_FAILURE(appendLine(t, "C:\\DB\\APPEND.LOG", "run"));
  put("DB/APPEND.LOG", "old\r\nother\r\n");
  ASSERT_EQ(t.commit(), 0);
  EXPECT_EQ(read("C:\\DB\\APPEND.LOG", nullptr), "old\r\nother\r\nrun\r\n");
}

// A host path the journal could not hold back is refused before the commit point; nothing changes.
TEST_F(Txn, HostPathsWithATabOrALineEndAreRefused) {
  const auto before = tree();
  for (const char* odd : {"\t", "\n", "\r"}) {
    SCOPED_TRACE(int(odd[0]));
    const fs::path oddRoot = root / ("A" + std::string(odd) + "B");
    fs::create_directories(oddRoot / "DB");
    ::setenv("ZELK_DRIVES", ("C=" + root.string() + ";D=" + oddRoot.string()).c_str(), 1);
    reloadDriveMap();
    {
      Transaction t("D:\\DB\\");
      EXPECT_NE(t.begin(), 0);
      EXPECT_NE(t.failureText().find("tab or line end"), std::string::npos) << t.failureText();
    }
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "new list", &t), 0);
    EXPECT_NE(writeFileAtomic("D:\\DB\\OTHER.TXT", "new", &t), 0);
    EXPECT_NE(t.commit(), 0);
    EXPECT_NE(t.failureText().find("tab or line end"), std::string::npos) << t.failureText();
    t.rollback();
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(fs::is_empty(oddRoot / "DB"));
  }
}

// Another run's journal is left for recovery, whatever this run does; one that cannot be read
// is no torn journal to roll back.
// A run that only reads touches no file and no directory entry (no journal made and removed);
// one that only deletes still goes through its journal.
// A run of small files commits with one write of its journal and one sync of it and its
// directory (two at once): a failure of any changes nothing; the next write or sync is past the
// commit point, and recovery finishes the run.
TEST_F(Txn, SmallFilesCommitWithOneJournalWriteAndOneSync) {
  const auto before = tree();
  auto change = [&](Transaction& t) { // every kind of change but a rename (which links a file)
    ASSERT_NO_FATAL_FAILURE(appendLine(t, "C:\\DB\\APPEND.LOG", "new"));
    ASSERT_NO_FATAL_FAILURE(writeRecords(t, "C:\\DB\\TABLE.VID", {{2, "CCCC"}}));
    ASSERT_EQ(writeFileAtomic("C:\\DB\\LIST.TXT", "new list", &t), 0);
    ASSERT_EQ(writeFileAtomic("C:\\DB\\NEW.TXT", "made", &t), 0);
    ASSERT_EQ(deleteFiles("C:\\DB\\GONE.TXT", &t), 0);
  };
  const std::map<std::string, std::string> after{{"APPEND.LOG", "old\r\nnew\r\n"},
                                                 {"TABLE.VID", "AAAACCCC"},
                                                 {"LIST.TXT", "new list"},
                                                 {"NEW.TXT", "made"},
                                                 {"ZELK.BAK", "backup"}};
  struct Case {
    const char* plan;
    bool pastCommitPoint;
  } cases[] = {{"write:1:5", false},
               {"sync:1:5", false},
               {"sync:2:5", false},
               {"write:2:5", true},
               {"sync:3:5", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plan);
    FaultPlan plan;
    ASSERT_TRUE(plan.parse(c.plan));
    {
      Transaction t("C:\\DB\\", &plan);
      ASSERT_EQ(t.begin(), 0);
      change(t);
      EXPECT_NE(t.commit(), 0);
      EXPECT_EQ(t.failedAfterCommitPoint(), c.pastCommitPoint) << t.failureText();
    }
    std::string report;
    ASSERT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0) << report;
    EXPECT_EQ(tree(), c.pastCommitPoint ? after : before);
    SetUp(); // the files as they were, for the next case
    fs::remove(root / "DB" / "NEW.TXT");
  }
}

TEST_F(Txn, ARunThatChangesNothingWritesNothing) {
  auto stamp = [&] {
    struct stat st;
    EXPECT_EQ(::stat((root / "DB").c_str(), &st), 0);
    return std::pair(st.st_mtim.tv_nsec + st.st_mtim.tv_sec * 1000000000L,
                     st.st_ctim.tv_nsec + st.st_ctim.tv_sec * 1000000000L);
  };
  const auto before = tree();
  const auto stamped = stamp();
  ::usleep(20 * 1000); // past the file system's time-stamp granularity
  {
    Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    EXPECT_EQ(read("C:\\DB\\LIST.TXT", &t), "old list");
    EXPECT_TRUE(fileExists("C:\\DB\\GONE.TXT", &t));
    ASSERT_EQ(t.commit(), 0);
    EXPECT_FALSE(t.failed());
  }
  EXPECT_EQ(stamp(), stamped) << "the directory was written to";
  EXPECT_EQ(tree(), before);

  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  ASSERT_EQ(deleteFiles("C:\\DB\\GONE.TXT", &t), 0);
  EXPECT_FALSE(fs::exists(root / "DB" / std::string(kJournalName))) << "made before its first record";
  ASSERT_EQ(t.commit(), 0);
  auto after = before;
  after.erase("GONE.TXT");
  EXPECT_EQ(tree(), after);
}

TEST_F(Txn, AJournalThisRunDidNotMakeIsLeftAlone) {
  put("DB/" + std::string(kJournalName), "T\tx\n");
  {
    Transaction t("C:\\DB\\");
    EXPECT_NE(t.begin(), 0);
  }
  EXPECT_TRUE(fs::exists(root / "DB" / std::string(kJournalName)));
  fs::remove(root / "DB" / std::string(kJournalName));
  fs::create_directory(root / "DB" / std::string(kJournalName)); // open works, read fails
  std::string report;
  EXPECT_NE(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0);
  EXPECT_NE(report.find(std::string(kJournalName)), std::string::npos) << report;
  EXPECT_TRUE(fs::is_directory(root / "DB" / std::string(kJournalName)));
}

// Read back through the link in the same run, what was appended is there to be rewritten.
TEST_F(Txn, ALinkedFileReadsBackWhatTheRunWroteToIt) {
  put("ELSEWHERE/MAIL.LOG", "a\r\n");
  fs::create_symlink(root / "ELSEWHERE" / "MAIL.LOG", root / "DB" / "LINKED.LOG");
  Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  File log;
  ASSERT_EQ(log.open("C:\\DB\\LINKED.LOG", OpenMode::Append, 0, &t), 0);
  ASSERT_EQ(log.writeLine("b"), 0);
  ASSERT_EQ(log.close(), 0);
  long size = 0;
  EXPECT_EQ(fileSize("C:\\DB\\LINKED.LOG", size, &t), 0);
  EXPECT_EQ(size, 6);
  const std::string seen = read("C:\\DB\\LINKED.LOG", &t);
  EXPECT_EQ(seen, "a\r\nb\r\n");
  ASSERT_EQ(writeFileAtomic("C:\\DB\\LINKED.LOG", seen + "c\r\n", &t), 0);
  ASSERT_EQ(t.commit(), 0);
  EXPECT_TRUE(fs::is_symlink(root / "DB" / "LINKED.LOG"));
  EXPECT_EQ(read("C:\\ELSEWHERE\\MAIL.LOG", nullptr), "a\r\nb\r\nc\r\n");
}

// Every file operation of a run failed in turn, or the process killed there: after the run and
// the recovery the next open makes, DB holds the files as before the run or as after one without
// a fault, never a mix, and no temporary. The runs stage what the cut's paths do.
TEST_F(Txn, EveryFailureOrKillLeavesAllOrNothing) {
  const std::string big(300 * 1024, 'b'); // past what is kept in memory
  // A step that fails (its fault met) fails the run: the steps go on as the cut's do.
  auto write = [](Transaction& t, const std::string& dos, const std::string& bytes) {
    (void)writeFileAtomic(dos, bytes, &t);
  };
  struct Case {
    const char* what;
    std::function<void(Transaction&)> steps;
  };
  const Case cases[] = {
      {"a staged file renamed within its directory",
       [&](Transaction& t) {
         write(t, "C:\\DB\\LIST.TXT", "new list");
         (void)renameFile("C:\\DB\\LIST.TXT", "C:\\DB\\MOVED.TXT", &t);
       }},
      {"a big staged file renamed within its directory",
       [&](Transaction& t) {
         write(t, "C:\\DB\\LIST.TXT", big);
         (void)renameFile("C:\\DB\\LIST.TXT", "C:\\DB\\MOVED.TXT", &t);
       }},
      {"an append read back and rewritten, a file deleted and made again",
       [&](Transaction& t) {
         File app;
         if (app.open("C:\\DB\\APPEND.LOG", OpenMode::Append, 0, &t) == 0) (void)app.writeLine("new");
         (void)app.close();
         std::string seen;
         (void)readWholeFile("C:\\DB\\APPEND.LOG", seen, &t);
         write(t, "C:\\DB\\APPEND.LOG", seen + "again\r\n");
         (void)deleteFiles("C:\\DB\\GONE.TXT", &t);
         write(t, "C:\\DB\\GONE.TXT", "made again");
       }},
      {"appends turned in place: opened for records, read back big, emptied",
       [&](Transaction& t) {
         for (const char* name : {"C:\\DB\\APPEND.LOG", "C:\\DB\\TABLE.VID", "C:\\DB\\LIST.TXT"}) {
           File app;
           if (app.open(name, OpenMode::Append, 0, &t) == 0) (void)app.write(name[6] == 'T' ? big : "new");
           (void)app.close();
         }
         File rec;
         if (rec.open("C:\\DB\\APPEND.LOG", OpenMode::Random, 2, &t) == 0) (void)rec.writeRecord(2, "XY");
         (void)rec.close();
         std::string seen;
         (void)readWholeFile("C:\\DB\\TABLE.VID", seen, &t);
         File out;
         if (out.open("C:\\DB\\LIST.TXT", OpenMode::Output, 0, &t) == 0) (void)out.write("only");
         (void)out.close();
       }},
      {"big appends and rewrites, small ones kept, the journal in several pieces",
       [&](Transaction& t) {
         File app;
         if (app.open("C:\\DB\\APPEND.LOG", OpenMode::Append, 0, &t) == 0) (void)app.write(big);
         (void)app.close();
         for (int i = 0; i < 5; ++i)
           write(t, "C:\\DB\\K" + std::to_string(i) + ".TXT", big.substr(0, 250 * 1024));
         write(t, "C:\\DB\\LIST.TXT", "small");
         write(t, "C:\\DB\\LIST.TXT", big);
         write(t, "C:\\DB\\LIST.TXT", "small again");
       }},
      {"files kept in memory only, the journal in several pieces",
       [&](Transaction& t) {
         for (int i = 0; i < 6; ++i)
           write(t, "C:\\DB\\K" + std::to_string(i) + ".TXT", big.substr(0, 250 * 1024));
         File app;
         if (app.open("C:\\DB\\APPEND.LOG", OpenMode::Append, 0, &t) == 0) (void)app.writeLine("new");
         (void)app.close();
       }},
      {"many files: their file system synced at once",
       [&](Transaction& t) {
         for (int i = 0; i < 20; ++i) write(t, "C:\\DB\\M" + std::to_string(i) + ".TXT", "m");
         File vid;
         if (vid.open("C:\\DB\\TABLE.VID", OpenMode::Random, 4, &t) == 0) (void)vid.writeRecord(3, "CCCC");
         (void)vid.close();
       }},
  };
  auto run = [&](const Case& c, FaultPlan* plan) {
    Transaction t("C:\\DB\\", plan);
    ASSERT_EQ(t.begin(), 0);
    c.steps(t);
    (void)t.commit();
  };
  auto recover = [&](const std::string& plan) {
    std::string report;
    EXPECT_EQ(recoverJournal("C:\\DB\\", report, {"C:\\DB\\"}), 0) << plan << ": " << report;
  };
  auto fresh = [&] {
    for (const auto& e : fs::directory_iterator(root / "DB")) fs::remove(e.path());
    SetUp();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    const auto before = tree();
    run(c, nullptr);
    const auto after = tree();
    fresh();
    ASSERT_NE(after, before);
    for (const std::string action : {"5", "kill"}) {
      for (long n = 1; n < 1000; ++n) {
        const std::string text = "any:" + std::to_string(n) + ":" + action;
        fresh();
        FaultPlan plan;
        ASSERT_TRUE(plan.parse(text));
        bool reached = false;
        if (action == "kill") {
          const pid_t child = ::fork();
          ASSERT_GE(child, 0);
          if (child == 0) {
            run(c, &plan);
            ::_exit(0);
          }
          int status = 0;
          ::waitpid(child, &status, 0);
          reached = WIFSIGNALED(status);
        } else {
          run(c, &plan);
          reached = plan.counted() >= n;
        }
        recover(text);
        const auto got = tree();
        EXPECT_TRUE(got == before || got == after) << text << ": a mix: " << ::testing::PrintToString(got);
        if (!reached) {
          EXPECT_EQ(got, after) << text;
          break;
        }
      }
    }
  }
}

TEST_F(Txn, ASecondHolderOfTheLockIsRefusedAndToldWhoHasIt) {
  DirLock first, second;
  std::string holder;
  ASSERT_EQ(first.acquire("C:\\DB\\", "zelk", holder), 0);
  EXPECT_EQ(second.acquire("C:\\DB\\", "zelk", holder), kAccessError);
  EXPECT_EQ(holder, "zelk (pid " + std::to_string(::getpid()) + ")");
  first.release();
  EXPECT_EQ(second.acquire("C:\\DB\\", "zelk", holder), 0);
  EXPECT_EQ(second.acquire("C:\\NOWHERE\\", "zelk", holder), kPathNotFound);
}

// A lock taken for a one-off job leaves the directory as it found it, and excludes as any other.
TEST_F(Txn, ALockThatRemovesItsOwnFileStillExcludesAndKeepsAFileItFound) {
  for (const bool existed : {false, true}) {
    if (existed) put("DB/ZELK.LCK", "");
    const auto before = tree();
    DirLock own(DirLock::LockFile::RemoveIfMade), other;
    std::string holder;
    ASSERT_EQ(own.acquire("C:\\DB\\", "zelk", holder), 0);
    EXPECT_EQ(other.acquire("C:\\DB\\", "zelk", holder), kAccessError) << existed;
    own.release();
    EXPECT_EQ(tree(), before) << existed;
    EXPECT_EQ(other.acquire("C:\\DB\\", "zelk", holder), 0) << existed;
  }
}

// The journal's sums are CRC-32, the same taken whole or in pieces of any length.
TEST(JournalChecksum, IsCrc32InAnyPieces) {
  EXPECT_EQ(journal::checksum("123456789"), 0xCBF43926u);
  EXPECT_EQ(journal::checksum(""), 0u);
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(i * 37 + i / 7);
  const std::uint32_t whole = journal::checksum(bytes);
  for (size_t cut : {1u, 7u, 8u, 9u, 500u, 999u})
    EXPECT_EQ(journal::checksum(std::string_view(bytes).substr(cut), journal::checksum(bytes.substr(0, cut))),
              whole)
        << cut;
}

TEST(FaultPlanText, Forms) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"any:1:kill", true},  {"write:12:28", true}, {"sync:3:5", true},   {"create:1:kill", true},
               {"rename:7:13", true}, {"any:0:kill", false}, {"write:x:5", false}, {"disk:1:5", false},
               {"any:1", false},      {"any:1:none", false}};
  for (const Case& c : cases) {
    FaultPlan p;
    EXPECT_EQ(p.parse(c.text), c.ok) << c.text;
  }
  FaultPlan p;
  ASSERT_TRUE(p.parse("sync:2:5"));
  EXPECT_EQ(p.hit(FaultOp::Write), 0); // another kind is not counted
  EXPECT_EQ(p.hit(FaultOp::Sync), 0);
  EXPECT_EQ(p.hit(FaultOp::Sync), 5);
  EXPECT_EQ(p.hit(FaultOp::Sync), 0); // once only
}

} // namespace
