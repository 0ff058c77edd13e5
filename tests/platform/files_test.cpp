// Open files, record files, atomic rewrites, directory operations and their error numbers.
#include "platform/files.h"
#include "support/drives.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;
using namespace zelk::platform;

namespace {

// A private temporary tree mapped as drive C: while it lives.
struct TempTree {
  zelk::testsupport::ScratchDrive drive{"zelk-files"};
  // Bound from drive, so drive must stay declared above it: members are initialised in declaration
  // order.
  const fs::path& root = drive.root();
  void put(const std::string& rel, const std::string& bytes) {
    zelk::testsupport::writeBytes(root / rel, bytes);
  }
  std::string get(const std::string& rel) const { return zelk::testsupport::slurp(root / rel); }
  // Sorted because directory_iterator gives no fixed order. Upper case sorts before lower case by
  // byte value, and dot files are listed too, so a temporary file left behind shows up in a
  // comparison.
  std::vector<std::string> listing(const std::string& rel = "") const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root / rel)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Reads until atEnd(), then once more: that extra read must report kPastEnd and leave the caller's
// string as it was. The checks are EXPECT because ASSERT can't be used in a function that returns
// a value.
std::vector<std::string> readAllLines(const std::string& dosPath) {
  File f;
  EXPECT_EQ(f.open(dosPath, OpenMode::Input), kOk);
  std::vector<std::string> lines;
  std::string line;
  while (!f.atEnd()) {
    EXPECT_EQ(f.readLine(line), kOk);
    lines.push_back(line);
  }
  line = "kept";
  EXPECT_EQ(f.readLine(line), kPastEnd);
  EXPECT_EQ(line, "kept");
  return lines;
}

using Lines = std::vector<std::string>;

TEST(Files, ReadLines) {
  TempTree t;
  // Each pair is the raw bytes and the lines they must give. In the third, "a" ends at CR LF, the
  // next CR LF and the lone LF each end an empty line, and "b" ends at LF: four lines. A final
  // line end opens no further empty line.
  const std::pair<std::string, Lines> cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}}, // lone LF; a last line without line end
      {"a\r\n\r\n\nb\n", {"a", "", "", "b"}},
      {"", {}},
      {"x\r", {"x"}},
      {"a\rb\n", {"a\rb"}}, // a lone CR is text
      {"a\r\n\x1A", {"a"}}, // the DOS end-of-file mark
      {"a\x1A"
       "b\r\n",
       {"a\x1A"
        "b"}}, // only a final one is the mark
  };
  for (const auto& [bytes, lines] : cases) {
    t.put("t.txt", bytes);
    // The file is stored as t.txt and opened as T.TXT, so the lookup has to ignore case.
    EXPECT_EQ(readAllLines("C:\\T.TXT"), lines) << bytes;
  }
}

TEST(Files, LongLinesCrossTheReadBuffer) {
  TempTree t;
  std::string longLine(65535, 'x'); // its CR ends one 64 KiB block, the LF starts the next
  std::string big(200000, 'y');
  t.put("big.txt", longLine + "\r\n" + big + "\r\nend");
  EXPECT_EQ(readAllLines("C:\\BIG.TXT"), (Lines{longLine, big, "end"}));

  File f;
  ASSERT_EQ(f.open("C:\\BIG.TXT", OpenMode::Input), kOk);
  std::string line;
  // 65537 is 65535 characters plus CR LF, the offset where the second line starts.
  ASSERT_EQ(f.seek(65537), kOk); // continue reading after a stored size
  ASSERT_EQ(f.readLine(line), kOk);
  EXPECT_EQ(line, big);
  // The position counts the bytes handed out as lines, 200000 plus CR LF here, and not how far the
  // buffer has read ahead. The three bytes of "end" are still to come.
  EXPECT_EQ(f.position(), 65537 + 200002);
  EXPECT_EQ(f.size(), 65537 + 200002 + 3);
}

TEST(Files, WriteAndAppend) {
  TempTree t;
  File f;
  ASSERT_EQ(f.open("C:\\OUT.TXT", OpenMode::Output), kOk);
  EXPECT_EQ(f.writeLine(SJ("あいう")), kOk);
  EXPECT_EQ(f.write("raw"), kOk);
  // Three kana of two bytes each, CR LF and "raw": 6 + 2 + 3 = 11. The file is still open, so the
  // size has to include what was written but not yet closed.
  EXPECT_EQ(f.size(), 11);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(t.get("OUT.TXT"), SJ("あいう") + "\r\nraw");

  ASSERT_EQ(f.open("C:\\out.txt", OpenMode::Append), kOk);
  EXPECT_EQ(f.writeLine("more"), kOk);
  // Counted from the start of the file, not of the appended part: 11 + 4 + 2 = 17.
  EXPECT_EQ(f.position(), 17);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(t.get("OUT.TXT"), SJ("あいう") + "\r\nrawmore\r\n");

  ASSERT_EQ(f.open("C:\\NEW.TXT", OpenMode::Append), kOk); // append creates
  EXPECT_EQ(f.writeLine("1"), kOk);
  f = File(); // destruction closes and flushes
  EXPECT_EQ(t.get("NEW.TXT"), "1\r\n");

  ASSERT_EQ(f.open("C:\\OUT.TXT", OpenMode::Output), kOk); // output truncates
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(t.get("OUT.TXT"), "");
}

TEST(Files, RecordFiles) {
  TempTree t;
  std::string rec1(80, 'a'), rec2(80, 'b'), rec3(80, 'c');
  // The record count is size / length, rounded half up.
  const std::pair<size_t, long> counts[] = {{0, 0}, {39, 0}, {40, 1}, {80, 1}, {119, 1}, {250, 3}, {280, 4}};
  // With 80-byte records, 39 bytes give 0 and 40 give 1; 119 is 1.49 records and gives 1, while
  // 280 is 3.5 and gives 4.
  for (auto [size, count] : counts) {
    t.put("r.qmv", std::string(size, 'z'));
    File f;
    ASSERT_EQ(f.open("C:\\R.QMV", OpenMode::Random, 80), kOk);
    EXPECT_EQ(f.recordCount(), count) << size;
  }

  t.put("r.qmv", rec1 + rec2 + rec3.substr(0, 10)); // a short last record
  File f;
  ASSERT_EQ(f.open("C:\\R.QMV", OpenMode::Random, 80), kOk);
  std::string r;
  ASSERT_EQ(f.readRecord(2, r), kOk);
  EXPECT_EQ(r, rec2);
  // Record 3 starts at byte 160 of 170, so ten bytes come from the file and seventy blanks fill it
  // up to the record length.
  ASSERT_EQ(f.readRecord(3, r), kOk);
  EXPECT_EQ(r, std::string(10, 'c') + std::string(70, ' '));
  ASSERT_EQ(f.readRecord(9, r), kOk);
  EXPECT_EQ(r, std::string(80, ' ')); // past the end: blanks
  r = "kept";
  // Records count from 1. A refused number leaves the caller's string alone, unlike a read past
  // the end, which succeeds and overwrites it with blanks.
  EXPECT_EQ(f.readRecord(0, r), kBadRecordNumber);
  EXPECT_EQ(r, "kept");

  EXPECT_EQ(f.writeRecord(1, "short"), kOk);              // filled with blanks
  EXPECT_EQ(f.writeRecord(5, std::string(90, 'e')), kOk); // cut; the gap becomes blank records
  EXPECT_EQ(f.recordCount(), 5);
  EXPECT_EQ(f.close(), kOk);
  // Record 5 starts at byte 320 and the old file ended at 170. The 150 blanks between are the
  // missing 70 bytes of record 3 and the 80 of record 4.
  std::string expected = "short" + std::string(75, ' ') + rec2 + std::string(10, 'c') +
                         std::string(150, ' ') + std::string(80, 'e');
  EXPECT_EQ(t.get("r.qmv"), expected);

  ASSERT_EQ(f.open("C:\\NEW.QMV", OpenMode::Random, 18), kOk); // random creates
  EXPECT_EQ(f.recordCount(), 0);
  // The byte offset of this record, (n - 1) * 18, does not fit in a 64-bit long, so the number
  // must be refused before it is multiplied out.
  EXPECT_EQ(f.readRecord(LONG_MAX, r), kBadRecordNumber);
  EXPECT_EQ(f.writeRecord(5000, "last"), kOk); // a gap longer than one write buffer
  EXPECT_EQ(f.size(), 5000 * 18);
  ASSERT_EQ(f.readRecord(4000, r), kOk);
  EXPECT_EQ(r, std::string(18, ' '));
  // The gap is blanks and not the zero bytes a plain seek past the end would leave: the first
  // other byte is at 4999 * 18 = 89982, where record 5000 starts.
  EXPECT_EQ(t.get("NEW.QMV").find_first_not_of(' '), 4999u * 18);
  EXPECT_EQ(f.open("C:\\NEW.QMV", OpenMode::Random, 0), kBadFileMode);
}

TEST(Files, BufferedRecordWritesGiveTheSameBytes) {
  TempTree t;
  // The same writes with and without write-behind: appends in a row, a rewrite in the middle,
  // a gap, reads in between; the files must come out byte for byte alike.
  std::string results[2];
  // Pass 0 writes straight through and pass 1 collects the writes. Each starts from the same
  // one-record file, so the loop below begins at record 2 and every write in it is an append.
  for (int buffered = 0; buffered < 2; ++buffered) {
    t.put("b.qmv", std::string(80, 'x'));
    File f;
    ASSERT_EQ(f.open("C:\\B.QMV", OpenMode::Random, 80), kOk);
    f.bufferWrites(buffered == 1);
    for (long n = 2; n <= 2000; ++n) ASSERT_EQ(f.writeRecord(n, std::to_string(n)), kOk);
    // Asked before the close, so the count has to include records that are still collected.
    EXPECT_EQ(f.recordCount(), 2000);
    std::string r;
    ASSERT_EQ(f.readRecord(1500, r), kOk); // a read sees what is still collected
    EXPECT_EQ(r.substr(0, 4), "1500");
    std::string run;
    // Asks for records 1999 to 2001 of a 2000-record file: 3 * 80 = 240 bytes, with the last 80
    // blank.
    ASSERT_EQ(f.readRecords(1999, 3, run), kOk); // one read; past the end stays blank
    ASSERT_EQ(run.size(), 240u);
    EXPECT_EQ(run.substr(0, 4), "1999");
    EXPECT_EQ(run.substr(80, 4), "2000");
    EXPECT_EQ(run.substr(160), std::string(80, ' '));
    ASSERT_EQ(f.writeRecord(7, "seven"), kOk);
    // Skips records 2001 and 2002, which must be filled in the same way on both passes.
    ASSERT_EQ(f.writeRecord(2003, "after a gap"), kOk);
    EXPECT_EQ(f.size(), 2003 * 80);
    ASSERT_EQ(f.close(), kOk);
    results[buffered] = t.get("b.qmv");
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[1].size(), 2003u * 80);
}

TEST(Files, ErrorNumbers) {
  TempTree t;
  t.put("dir/file.txt", "x");
  t.put("full/one.txt", "x");
  File f;
  struct OpenCase {
    std::string path;
    OpenMode mode;
    int err;
  };
  // The name with a NUL inside needs the explicit length 13; built from the literal alone, the
  // string would stop at the NUL and become the valid name F.
  const OpenCase opens[] = {
      {"C:\\DIR\\MISSING.TXT", OpenMode::Input, kFileNotFound},
      {"C:\\NODIR\\FILE.TXT", OpenMode::Input, kPathNotFound},
      {"C:\\NODIR\\FILE.TXT", OpenMode::Output, kPathNotFound},
      {"C:\\DIR\\FILE.TXT\\X", OpenMode::Output, kPathNotFound},
      {"C:\\DIR", OpenMode::Input, kAccessError},
      {"C:\\DIR", OpenMode::Output, kAccessError},
      {"C:\\DIR", OpenMode::Random, kAccessError},
      {"Z:\\FILE.TXT", OpenMode::Input, kPathNotFound},
      {std::string("C:\\DIR\\F\0.TXT", 13), OpenMode::Output, kBadFileName},
      {"C:\\DIR\\<F>.TXT", OpenMode::Output, kBadFileName},
  };
  for (const auto& c : opens) {
    // One File serves all cases, so a failed open must leave it closed and ready for the next. The
    // length 80 keeps the Random case from failing on its record length instead.
    EXPECT_EQ(f.open(c.path, c.mode, 80), c.err) << c.path;
    EXPECT_FALSE(f.isOpen());
  }
  // The host file system would accept this name, so the refusal has to come before anything is
  // created.
  EXPECT_FALSE(fs::exists(t.root / "dir" / "<F>.TXT"));

  // Operations on a closed file, and in the wrong mode.
  std::string line = "kept";
  EXPECT_EQ(f.readLine(line), kBadFileNumber);
  EXPECT_EQ(f.writeLine("x"), kBadFileNumber);
  EXPECT_EQ(f.readRecord(1, line), kBadFileNumber);
  EXPECT_EQ(f.close(), kBadFileNumber);
  EXPECT_EQ(line, "kept");
  ASSERT_EQ(f.open("C:\\DIR\\FILE.TXT", OpenMode::Input), kOk);
  EXPECT_EQ(f.write("x"), kBadFileMode);
  EXPECT_EQ(f.writeRecord(1, "x"), kBadFileMode);
  EXPECT_EQ(f.close(), kOk);
  EXPECT_EQ(f.close(), kBadFileNumber);

  // A marker value: it is still -1 after the three failures, which shows that an error does not
  // touch the result.
  long size = -1;
  EXPECT_EQ(fileSize("C:\\DIR\\NONE", size), kFileNotFound);
  EXPECT_EQ(fileSize("C:\\NONE\\NONE", size), kPathNotFound);
  EXPECT_EQ(fileSize("C:\\DIR", size), kAccessError);
  EXPECT_EQ(size, -1);
  EXPECT_EQ(fileSize("c:\\dir\\FILE.txt", size), kOk);
  EXPECT_EQ(size, 1);
  std::string bytes = "kept";
  EXPECT_EQ(readWholeFile("C:\\DIR\\NONE", bytes), kFileNotFound);
  EXPECT_EQ(bytes, "kept");

  EXPECT_FALSE(fileExists("C:\\DIR"));
  EXPECT_TRUE(directoryExists("C:\\DIR"));
  EXPECT_TRUE(fileExists("C:\\DIR\\FILE.TXT"));
  EXPECT_FALSE(directoryExists("C:\\DIR\\FILE.TXT"));

  // The operations that are never errors, and those that are.
  EXPECT_EQ(deleteFiles("C:\\DIR\\*.BAK"), kOk);
  EXPECT_EQ(deleteFiles("C:\\NODIR\\*.*"), kOk);
  // A missing directory counts as nothing to delete, but a drive that is not mapped is an error.
  EXPECT_EQ(deleteFiles("Z:\\*.*"), kPathNotFound);
  // A missing source is no error here, so kOk does not tell a caller that a file was moved.
  EXPECT_EQ(renameFile("C:\\DIR\\NONE", "C:\\DIR\\OTHER"), kOk);
  EXPECT_EQ(renameFile("C:\\NODIR\\NONE", "C:\\DIR\\OTHER"), kOk);
  EXPECT_EQ(makeDirectory("C:\\DIR"), kOk);
  // An existing directory is accepted as already made; a plain file of that name is not.
  EXPECT_EQ(makeDirectory("C:\\DIR\\FILE.TXT"), kAccessError);
  EXPECT_EQ(makeDirectory("C:\\NODIR\\SUB"), kPathNotFound);
  EXPECT_EQ(removeDirectory("C:\\FULL"), kAccessError);
  EXPECT_EQ(removeDirectory("C:\\NODIR"), kPathNotFound);
  EXPECT_EQ(copyFile("C:\\DIR\\NONE", "C:\\DIR\\COPY"), kFileNotFound);
  EXPECT_FALSE(fs::exists(t.root / "dir" / "COPY"));
}

TEST(Files, DirectoryOperations) {
  TempTree t;
  t.put("w/a.tmp", "1");
  t.put("w/B.TMP", "2");
  t.put("w/keep.txt", "3");
  fs::create_directories(t.root / "w" / "sub.tmp");
  fs::create_symlink(t.root / "gone", t.root / "w" / "stale.tmp"); // a dangling link goes too
  EXPECT_EQ(deleteFiles("C:\\W\\*.TMP"), kOk);                     // files only; the directory stays
  // The names come from listing() because fs::exists follows links and would call the dangling one
  // missing even if it were still there.
  EXPECT_EQ(t.listing("w"), (Lines{"keep.txt", "sub.tmp"}));

  EXPECT_EQ(renameFile("C:\\W\\KEEP.TXT", "C:\\W\\MOVED.TXT"), kOk);
  t.put("w/target.txt", "old");
  EXPECT_EQ(renameFile("C:\\W\\MOVED.TXT", "C:\\W\\TARGET.TXT"), kOk); // replaces
  // The replaced file keeps its spelling on disk, target.txt, although the call named it in
  // capitals.
  EXPECT_EQ(t.listing("w"), (Lines{"sub.tmp", "target.txt"}));
  EXPECT_EQ(t.get("w/target.txt"), "3");

  // The explicit length keeps the leading NUL. The bytes also hold the end-of-file mark and a line
  // end, so a copy that treated them as text would change them.
  std::string binary("\x00\x1A\r\n\xFF", 5);
  t.put("w/bin.dat", binary);
  EXPECT_EQ(copyFile("C:\\W\\BIN.DAT", "C:\\W\\SUB.TMP\\COPY.DAT"), kOk);
  EXPECT_EQ(t.get("w/sub.tmp/COPY.DAT"), binary);
  EXPECT_EQ(copyFile("C:\\W\\TARGET.TXT", "C:\\W\\SUB.TMP\\copy.dat"), kOk); // replaces
  EXPECT_EQ(t.get("w/sub.tmp/COPY.DAT"), "3");

  EXPECT_EQ(makeDirectory("C:\\W\\ZELK_CHK"), kOk);
  EXPECT_TRUE(fs::is_directory(t.root / "w" / "ZELK_CHK"));
  EXPECT_EQ(removeDirectory("C:\\W\\zelk_chk"), kOk);
  EXPECT_FALSE(fs::exists(t.root / "w" / "ZELK_CHK"));

  std::int64_t free = -1;
  // The file named here does not exist; the space can be asked for before it is created.
  EXPECT_EQ(freeSpace("C:\\W\\NOT_YET.TXT", free), kOk);
  EXPECT_GT(free, 0);
  EXPECT_EQ(freeSpace("Z:\\", free), kPathNotFound);
}

TEST(Files, FindFiles) {
  TempTree t;
  t.put("logs/abc0101.log", "12345");
  t.put("logs/ABC0102.LOG", "1");
  t.put("logs/abc.txt", "1");
  t.put("logs/.abc0103.log", "hidden");
  fs::create_directories(t.root / "logs" / "abcdir.log");

  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from 0, so 2 is March, matching packDosDate(2024, 3, 5)
  // below. With tm_isdst at -1, mktime works out daylight saving itself; the time is local, and so
  // is the DOS date expected.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 31;
  tm.tm_isdst = -1;
  std::time_t when = std::mktime(&tm);
  utimbuf times{when, when};
  ASSERT_EQ(::utime((t.root / "logs" / "abc0101.log").c_str(), &times), 0);

  std::vector<DirEntry> found;
  ASSERT_EQ(findFiles("C:\\LOGS\\ABC*.LOG", found), kOk);
  ASSERT_EQ(found.size(), 3u);
  // The order is by byte value, capitals first, then "abc0" before "abcd". Unlike deleteFiles, the
  // search also returns directories that match.
  EXPECT_EQ(found[0].name, "ABC0102.LOG");
  EXPECT_EQ(found[1].name, "abc0101.log");
  EXPECT_EQ(found[2].name, "abcdir.log");
  EXPECT_FALSE(found[1].isDirectory);
  EXPECT_TRUE(found[2].isDirectory);
  EXPECT_EQ(found[1].size, 5);
  EXPECT_EQ(found[1].mtime, static_cast<std::int64_t>(when));
  EXPECT_EQ(found[1].dosDate, packDosDate(2024, 3, 5));
  // DOS time counts in steps of two seconds and cannot hold the odd second 31 exactly, so the
  // expected value goes through packDosTime too.
  EXPECT_EQ(found[1].dosTime, packDosTime(13, 45, 31));

  ASSERT_EQ(findFiles("c:/logs/abc.*", found), kOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "abc.txt");

  EXPECT_EQ(findFiles("C:\\LOGS\\*.QMV", found), kFileNotFound);
  EXPECT_EQ(findFiles("C:\\LOGS\\.ABC0103.LOG", found), kFileNotFound); // hidden
  EXPECT_EQ(findFiles("C:\\NONE\\*.*", found), kPathNotFound);
  EXPECT_EQ(findFiles("C:\\LOGS\\ABC.TXT\\*.*", found), kPathNotFound);
  // Wildcards belong in the last part of the path only; one in a directory part makes the name
  // bad.
  EXPECT_EQ(findFiles("C:\\LO*\\*.*", found), kBadFileName);
  EXPECT_EQ(found.size(), 1u); // failures leave the result alone
}

TEST(Files, AtomicRewriteKeepsTheOriginalOnFailure) {
  TempTree t;
  t.put("zelk.cfg", "original");
  // Set explicitly so that the check after the commit can tell kept permissions from those a newly
  // created file would get.
  fs::permissions(t.root / "zelk.cfg", fs::perms(0640));

  {
    AtomicFile a;
    ASSERT_EQ(a.open("C:\\ZELK.CFG"), kOk);
    EXPECT_EQ(a.writeLine("half"), kOk);
  } // abandoned without commit
  EXPECT_EQ(t.get("zelk.cfg"), "original");
  // The listing shows that the abandoned rewrite left no temporary file beside the original.
  EXPECT_EQ(t.listing(), (Lines{"zelk.cfg"}));

  // A write that fails part-way: the host's file size limit stands in for a full disk.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // Only the soft limit is lowered, so the old value can be put back without privileges. 4096 of
  // the 100000 bytes fit, so the failure comes after writing has begun.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked later, because the limit holds for the whole process and is
  // lifted before anything else writes a file.
  int err = writeFileAtomic("C:\\ZELK.CFG", std::string(100000, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(err, kDiskFull);
  EXPECT_EQ(t.get("zelk.cfg"), "original");
  EXPECT_EQ(t.listing(), (Lines{"zelk.cfg"}));

  AtomicFile a;
  ASSERT_EQ(a.open("C:\\zelk.CFG"), kOk);
  EXPECT_EQ(a.writeLine("new"), kOk);
  EXPECT_EQ(a.commit(), kOk);
  // A successful commit closes the file, so a second one has nothing open to work on.
  EXPECT_EQ(a.commit(), kBadFileNumber);
  EXPECT_EQ(t.get("zelk.cfg"), "new\r\n");
  EXPECT_EQ(fs::status(t.root / "zelk.cfg").permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_EQ(t.listing(), (Lines{"zelk.cfg"}));

  // A link to the user's file stays a link.
  fs::create_symlink(t.root / "zelk.cfg", t.root / "link.cfg");
  ASSERT_EQ(writeFileAtomic("C:\\LINK.CFG", "via link"), kOk);
  // Renaming a new file onto the link's own name would replace the link, so the rewrite has to
  // reach the file it points to.
  EXPECT_TRUE(fs::is_symlink(t.root / "link.cfg"));
  EXPECT_EQ(t.get("zelk.cfg"), "via link");

  EXPECT_EQ(writeFileAtomic("C:\\NODIR\\X.CFG", "x"), kPathNotFound);
}

TEST(MakeDirChain, CreatesEveryLevel) {
  const TempTree t;
  const fs::path& root = t.root;
  EXPECT_EQ(MakeDirChain("C:\\A\\B\\"), 0);
  EXPECT_EQ(MakeDirChain("C:\\A\\B\\"), 0); // existing levels are no error
  EXPECT_EQ(MakeDirChain("C:\\X/Y\\"), 0);
  EXPECT_EQ(MakeDirChain(""), 0);
  EXPECT_EQ(MakeDirChain(SJ("C:\\表\\Z\\")), 0); // 表 is 95 5C: its trail byte ends no level
  EXPECT_TRUE(fs::is_directory(root / "A" / "B"));
  EXPECT_TRUE(fs::is_directory(root / "X" / "Y"));
  // The path was given in Shift-JIS, but the directory on the host carries the UTF-8 name.
  EXPECT_TRUE(fs::is_directory(root / "表" / "Z"));
  // A, X and 表 and nothing else: a split at the 5C trail byte would have left a wrongly named
  // directory here.
  EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3);
  // A plain file where a level belongs: the chain cannot be made, and says so.
  std::ofstream(root / "F") << "x";
  EXPECT_NE(MakeDirChain("C:\\F\\G\\"), 0);
  // Here the plain file is the last level itself. It exists, but only an existing directory counts
  // as already made.
  EXPECT_NE(MakeDirChain("C:\\F\\"), 0);
  EXPECT_EQ(MakeDirChain("db"), 0); // a name prefix in the current directory: nothing to make
}

} // namespace

namespace {

// Two drives on different host file systems: a rename falls back to copy and delete.
TEST(Files, RenameAcrossFileSystems) {
  struct stat a, b;
  std::string shmTmpl = "/dev/shm/zelk-files-XXXXXX";
  // mkdtemp stands last so that it creates a directory only once the two file systems are known to
  // differ. It replaces the XXXXXX in place, so shmTmpl then holds the real path.
  if (::stat("/dev/shm", &b) != 0 || ::stat(fs::temp_directory_path().c_str(), &a) != 0 ||
      a.st_dev == b.st_dev || !::mkdtemp(shmTmpl.data()))
    GTEST_SKIP() << "no second file system to rename across";
  TempTree t;
  // t maps only C:, so the variable is set again with D: added and the map reloaded. This has to
  // follow the construction of t and come before the first path on D:.
  std::string drives = "C=" + t.root.string() + ";D=" + shmTmpl;
  ::setenv("ZELK_DRIVES", drives.c_str(), 1);
  reloadDriveMap();
  t.put("mail.log", "mail\r\n");
  EXPECT_EQ(renameFile("C:\\MAIL.LOG", "D:\\MAIL.BAK"), kOk);
  EXPECT_FALSE(fs::exists(t.root / "mail.log"));
  // drives now serves as the read buffer; setenv made its own copy of the string, so the mapping
  // is not affected.
  EXPECT_EQ(readWholeFile("D:\\MAIL.BAK", drives), kOk);
  EXPECT_EQ(drives, "mail\r\n");
  // The D: directory lies outside the tree of t and has to be removed by hand.
  fs::remove_all(shmTmpl);
}

} // namespace
