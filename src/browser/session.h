// Inside the main browser: what one stay in a board list shares with its commands.
#pragma once
#include "browser/browser.h"
#include "entrylist/entrylist.h"
#include "screen/listpage.h"
#include "netdb/netdb.h"

namespace zelk::browser {

struct Session {
  Context& ctx;
  entrylist::ListState& ls;
  ListPage& page;           // the list page showing ls
  netdb::BoardRecord board; // the shown board's record (its name goes into the pad)
  bool leave = false;       // a command ended the key loop
  bool redraw = false;      // a command showed another screen: the page draws itself anew

  std::string recordFilePath() const {
    return ctx.settings.MAKE_DIR + ctx.argBase + netdb::kDownloadRecordExt;
  }
  // The board number of the shown list: the argument base name from its fifth character on.
  long boardNumber() const;
};

// The command table of a shown board list; runs every command whose test matches.
void RunListCommands(Session& s, const std::string& key, bool shift);

// Removes the cursor entry from the list file (all records beyond the shown ones are kept).
void RemoveCursorEntry(Session& s);

} // namespace zelk::browser
