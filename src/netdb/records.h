// The fixed-length records of a net's database and the member-ID rules that go with them.
// Records keep the bytes exactly as stored (a record read and written back is unchanged);
// the fields are decoded from those bytes on demand. Columns are 1-based byte positions.
#pragma once
#include "netdb/netdb.h"
#include "platform/files.h"
#include "textutil/textutil.h"

#include <string>
#include <string_view>
#include <utility>

namespace zelk::netdb {

// A number field as the host writes it (decimal digits with blanks around them) read as a
// board number; 0 when it is not a number in 0..kMaxBoardNumber.
int parseBoardNumber(std::string_view text);

// ---- BoardRecord (80 bytes) -------------------------------------------------------------------
// One line of a host's list of boards (ZELK.FBD for file boards, ZELK.MBD for message boards),
// stored as captured.
class BoardRecord {
public:
  BoardRecord(); // 80 blanks
  // A record as read from a file: the bytes unchanged (cut or blank-filled to 80 if needed).
  static BoardRecord fromRecord(std::string_view bytes);
  // A captured line: cut to 80 bytes without splitting a double-byte character.
  static BoardRecord fromLine(std::string_view line);
  // A record the program builds itself: prefix (" |----[" for a file board, " |----" for a
  // message board whose name brings its brackets) + name + close, blanks to column 32,
  // "■" in 33-34, the three-character number in 35-37, ":" in 38, the title in 39-70.
  static BoardRecord makeFileBoard(std::string_view name, std::string_view number3, std::string_view title);
  static BoardRecord makeMessageBoard(std::string_view bracketedName, std::string_view number3,
                                      std::string_view title);

  const std::string& bytes() const { return bytes_; }

  bool isBoardLine() const; // contains "■" or "□"
  bool isGroupLine() const; // contains "●" or "○"
  // The text between the first "[" and the first "]"; empty when either is missing or "]"
  // comes first.
  std::string name() const;
  // The three characters just before the first ":" (fewer when ":" is near the start);
  // empty without ":".
  std::string numberText() const;
  // numberText as a board number; 0 when there is no ":" or it is not a number in
  // 0..kMaxBoardNumber.
  int number() const;
  // Columns 39-70.
  std::string title() const;
  void setTitle(std::string_view title);
  // From three characters before the first ":" to the end of the record; empty without ":".
  std::string label() const;
  // 1-based column of the first "(" (where a group begins), 0 when there is none.
  int groupColumn() const;

private:
  explicit BoardRecord(std::string bytes) : bytes_(std::move(bytes)) {}

  std::string bytes_;
};

// ---- FileLine (80 bytes) ----------------------------------------------------------------------
// One file entry line of a board, stored as captured.
class FileLine {
public:
  FileLine(); // 80 blanks
  static FileLine fromRecord(std::string_view bytes);
  static FileLine fromLine(std::string_view line);
  // A line with "." in column 14 is a file entry.
  static bool isEntryLine(std::string_view line);

  const std::string& bytes() const { return bytes_; }

  std::string numberText() const { return bytes_.substr(0, 4); } // 1-4
  long number() const;                                           // 0 when not a number
  std::string baseName() const { return bytes_.substr(5, 8); }   // 6-13, blank-filled
  std::string extension() const { return bytes_.substr(14, 3); } // 15-17
  std::string fileName() const { return bytes_.substr(5, 12); }  // 6-17
  std::string sizeText() const { return bytes_.substr(17, 8); }  // 18-25
  long size() const;                                             // 0 when not a number
  bool handled() const { return bytes_[29] == '*'; }             // 30
  void setHandled(bool on) { bytes_[29] = on ? '*' : ' '; }
  std::string uploader() const { return bytes_.substr(30, 8); } // 31-38
  std::string comment() const { return bytes_.substr(39); }     // 40-80

private:
  explicit FileLine(std::string bytes) : bytes_(std::move(bytes)) {}

  std::string bytes_;
};

// ---- CandidateRecord (160 bytes) --------------------------------------------------------------
// An entry of the new-file list or the search result list: the board it belongs to, then the
// entry itself.
struct CandidateRecord {
  BoardRecord board;
  FileLine line;

  static CandidateRecord fromRecord(std::string_view bytes);
  std::string bytes() const { return board.bytes() + line.bytes(); }
};

// ---- HandleRecord (18 bytes) ------------------------------------------------------------------
// One handle of the ID table ZELK.VID; blanks mean no handle is known.
class HandleRecord {
public:
  HandleRecord(); // 18 blanks
  static HandleRecord fromRecord(std::string_view bytes);
  // Cut to 18 bytes without splitting a double-byte character, blank-filled.
  static HandleRecord fromHandle(std::string_view handle);

  const std::string& bytes() const { return bytes_; }
  std::string handle() const; // trailing blanks removed
  bool empty() const { return handle().empty(); }

private:
  explicit HandleRecord(std::string bytes) : bytes_(std::move(bytes)) {}

  std::string bytes_;
};

// ---- Member IDs -------------------------------------------------------------------------------
// What the ID rules of a net go by: its ID header and the sysop's and the guest's IDs (SYSOPID,
// GUESTID). Views: the caller keeps the texts alive.
struct MemberIds {
  std::string_view header, sysopId, guestId;
};

// The sysop's and the guest's IDs are recognised by their prefix, ignoring ASCII case. An empty
// SYSOPID or GUESTID matches no ID.
bool isSysopId(const MemberIds& ids, std::string_view id);
bool isGuestId(const MemberIds& ids, std::string_view id);

// Member number of an ID: the decimal value of its last (8 - length of the net ID header)
// characters; -1 when they are not a number.
long memberNumber(const MemberIds& ids, std::string_view id);
// The ID-table record of an ID: 1 for the sysop (prefix rule), else member number + 1; 0 when
// the ID names no member (not a number, or member number 0 for an ID that is not the sysop's),
// so that such an ID never overwrites the sysop's record. Without a sysop ID record 1 is
// member 0's, so that the two rules below map each other back.
long idTableRecord(const MemberIds& ids, std::string_view id);
// The ID of ID-table record n: SYSOPID for 1, else the net ID header and n - 1 zero-padded to
// 8 - header length digits (leftmost digits cut when there are more).
std::string memberId(const MemberIds& ids, long recordNumber);

// A name taken from a log may become a file name only when it stays in its directory: not
// empty, no "/" or "\" character, no ":", no "..", no control byte.
bool isSafeLogName(std::string_view name);

// ---- The ID table -----------------------------------------------------------------------------
// When n is beyond the table's record count c, writes blank records c + 1 .. n - 1 so the table
// keeps no gaps (the caller then writes record n). Returns a DOS error number.
int extendIdTable(platform::File& table, long n);
// extendIdTable and then record n = handle.
int writeHandle(platform::File& table, long n, std::string_view handle);

} // namespace zelk::netdb
