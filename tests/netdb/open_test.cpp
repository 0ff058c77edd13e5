// Opening a net's database: the lock, a run left unfinished, and what the caller is told. Nothing
// is printed here; the status carries every text.
#include "netdb/netopen.h"
#include "platform/files.h"
#include "platform/txn.h"
#include "support/drives.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace zelk;

class OpenTest : public ::testing::Test {
protected:
  testsupport::ScratchDrive drive{"zelk_netopen"};
  const fs::path& root = drive.root();
  const std::string db = "C:\\DB\\";

  // A run that died before its commit point: its journal stays behind.
  void leaveDeadRun() {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::Transaction t(db);
      platform::File f;
      // Too big to keep in memory, the staged file is a temporary on disk, listed in the journal.
      if (t.begin() != 0 || f.open(db + "ZELK.DAT", platform::OpenMode::Output, 0, &t) != 0 ||
          f.writeLine(std::string(300 * 1024, 'x')) != 0 || f.close() != 0)
        ::_exit(1);
      ::_exit(0); // no destructor: the journal stays
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(fs::exists(root / "DB" / std::string(platform::kJournalName)));
  }
};

TEST_F(OpenTest, LockRecoveryAndRefusalsAreReportedNotPrinted) {
  platform::DirLock lock, other;
  // No database yet: nothing to lock, nothing to say.
  netdb::OpenStatus s = netdb::openDatabase(lock, db, {db});
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.notice, "");
  EXPECT_FALSE(lock.held());

  fs::create_directories(root / "DB");
  testsupport::writeBytes(root / "DB" / "ZELK.DAT", "old\r\n");
  leaveDeadRun();
  s = netdb::openDatabase(lock, db, {db});
  EXPECT_TRUE(s.ok()) << U8(s.refusal);
  // Messages name the directory as it is on disk, not in its DOS form.
  const std::string hostDb = (root / "DB").string();
  EXPECT_EQ(U8(s.notice), "中断された切り出しを取り消しました: " + hostDb);
  EXPECT_EQ(testsupport::slurp(root / "DB" / "ZELK.DAT"), "old\r\n");
  EXPECT_TRUE(lock.held());

  // Held already: opening again only looks for a journal.
  s = netdb::openDatabase(lock, db, {db});
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.notice, "");

  s = netdb::openDatabase(other, db, {db});
  EXPECT_EQ(U8(s.refusal), "このネットのデータベースは別の zelk が使用中です: zelk (pid " +
                               std::to_string(::getpid()) + ") (" + hostDb + ")");
  EXPECT_FALSE(other.held());

  // A journal that cannot be read: the net is refused and its lock let go.
  lock.release();
  fs::create_directory(root / "DB" / std::string(platform::kJournalName));
  s = netdb::openDatabase(lock, db, {db});
  EXPECT_NE(U8(s.refusal).find("中断された切り出しを元に戻せません"), std::string::npos) << U8(s.refusal);
  EXPECT_FALSE(lock.held());
}

} // namespace
