// The commands a screen hands over to a subsystem above its own: the browser's log cut at a
// net's start; the net menu's download check; the file-board list's searches, new files, upload
// registration, board message and binary mail; the list screens' quoting and repost of the
// cursor entry. main owns the program's one implementation and hands it to the context; tests
// hand over a fake.
#pragma once
#include <functional>
#include <string>

namespace zelk {

struct Context;
namespace platform {
class File; // platform/files.h
}

class MemberCommands {
public:
  virtual ~MemberCommands() = default;

  // The log cut of the current net, shown on the screen; true when the run was refused or undone.
  virtual bool cutLogs(Context& ctx) = 0;
  virtual void runDownloadCheck(Context& ctx) = 0;
  virtual void showNewFiles(Context& ctx) = 0;
  // The searches over the boards under the file-board list's cursor (ZELK.FBD open in the
  // file): for a typed text, and for the uploader ID picked in the ID table.
  virtual void globalSearch(Context& ctx, platform::File& fileBoards) = 0;
  virtual void globalSearchById(Context& ctx, platform::File& fileBoards) = 0;
  // Upload registration for the record under the file-board list's cursor (form 0 bracket,
  // 1 host-direct).
  virtual void registerUpload(Context& ctx, platform::File& fileBoards, int form) = 0;
  virtual void writeOnBoard(Context& ctx) = 0;
  virtual void binaryMail(Context& ctx) = 0;
  // Quoting the cursor entry (its 80 FileLine bytes, with the list's board label) in a board
  // message, and in a mail to the uploader, whose status-row line showUploader draws.
  virtual void quoteToBoard(Context& ctx, const std::string& fileLine, const std::string& boardLabel) = 0;
  virtual void quoteMail(Context& ctx, const std::string& fileLine, const std::string& boardLabel,
                         const std::function<void()>& showUploader) = 0;
  // Repost of the file to another net (form 0 bracket, 1 host-direct). False when it ended at
  // once without touching the screen, true when the list has to be cleared and redrawn.
  virtual bool repost(Context& ctx, const std::string& fileName, int form, const std::string& fileLine) = 0;
};

// The commands of a context nobody gave any (start-up alone, the batch cut): each one says on
// the status row that it is not available, and waits for a key.
MemberCommands& UnavailableCommands();

} // namespace zelk
