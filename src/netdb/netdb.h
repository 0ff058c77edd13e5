// The files of a net's database (in MAKE_DIR) and the lengths of their records: named here
// once for every subsystem that reads or writes them.
#pragma once
#include <string>
#include <string_view>

namespace zelk::netdb {

inline constexpr char kIdTableFile[] = "ZELK.VID";       // handle records
inline constexpr char kFileBoardsFile[] = "ZELK.FBD";    // file-board records
inline constexpr char kMessageBoardsFile[] = "ZELK.MBD"; // message-board records
inline constexpr char kNewFilesList[] = "newfiles.zek";  // candidate records of the last cut
inline constexpr char kNewFilesBackup[] = "newfiles.bak";
inline constexpr char kSearchResultList[] = "zesearch.zek"; // candidate records of a search
inline constexpr char kSearchResultText[] = "zesearch.TXT"; // a search result as text
inline constexpr char kCutStateFile[] = "ZELK.DAT";         // how far the logs were cut
inline constexpr char kCutStateBackup[] = "ZELK.BAK";
inline constexpr char kCutLogFile[] = "ZELK_LOG.TXT";  // what each cut did
inline constexpr char kNetInfoFile[] = "net_info.txt"; // the host's net information screen

inline constexpr int kBoardRecordLength = 80;      // a board list entry, a board record
inline constexpr int kFileLineLength = 80;         // the file line inside a record
inline constexpr int kCandidateRecordLength = 160; // board record + file line
inline constexpr int kHandleRecordLength = 18;     // member ID + handle

// Per file board: its list of file lines, and the text file of the entries already handled.
inline constexpr char kBoardListExt[] = ".QMV";
inline constexpr char kDownloadRecordExt[] = ".DWN";

// Board numbers the program accepts (the shared integer tables hold 0..2500).
inline constexpr int kMaxBoardNumber = 2500;

// A file board's file in makeDir, the one rule for every reader and writer: net ID header + the
// board number as four digits + extension (kBoardListExt, kDownloadRecordExt; "" for the
// base). A board whose number is no number in 0..kMaxBoardNumber has its entries in board 0.
std::string boardFilePath(std::string_view makeDir, std::string_view header, int board, std::string_view ext);

// The list exports in LISTOUT_DIR, after the net ID header: the member list, the message-board
// and file-board lists.
inline constexpr char kMemberListExt[] = ".usr";
inline constexpr char kMessageBoardExportExt[] = ".BRD";
inline constexpr char kFileBoardExportExt[] = ".BRF";
// A member's own mail log in MAIL_DIR (with ID_MAIL on): the ID + this extension.
inline constexpr char kMailLogExt[] = ".ML";
// A member's profile in PROF_DIR: the ID + this extension.
inline constexpr char kProfileExt[] = ".PRF";

// A file's supplementary description in HOSOKU: its listed base name (Shift-JIS) without any
// blank, as the cut has always written it, + kSupplementExt. A character a DOS file name cannot
// hold (" < > | * ?) is written as %XX, so that the description is kept and the viewer finds it
// the same way; "%" itself stays, so files of names that always worked are found as before.
// Trail bytes are part of their character.
inline constexpr char kSupplementExt[] = ".\xCE\xBF\xB8"; // ".ﾎｿｸ"
inline std::string SupplementFileName(std::string_view listedBase) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < listedBase.size(); ++i) {
    const auto c = static_cast<unsigned char>(listedBase[i]);
    if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < listedBase.size()) {
      out += listedBase.substr(i++, 2);
    } else if (c == '"' || c == '<' || c == '>' || c == '|' || c == '*' || c == '?') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c != ' ') {
      out += static_cast<char>(c);
    }
  }
  return out + kSupplementExt;
}

// What the board list answers for "choose another net" instead of a board list path.
inline constexpr char kOtherNet[] = "__NET__";

} // namespace zelk::netdb
