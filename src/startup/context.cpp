#include "startup/context.h"

#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {

Context::Context(Screen& scr) : screen(scr) {}

namespace {

class NoCommands : public MemberCommands {
public:
  bool cutLogs(Context& ctx) override {
    notAvailable(ctx);
    return false;
  }
  void runDownloadCheck(Context& ctx) override { notAvailable(ctx); }
  void showNewFiles(Context& ctx) override { notAvailable(ctx); }
  void globalSearch(Context& ctx, platform::File&) override { notAvailable(ctx); }
  void globalSearchById(Context& ctx, platform::File&) override { notAvailable(ctx); }
  void registerUpload(Context& ctx, platform::File&, int) override { notAvailable(ctx); }
  void writeOnBoard(Context& ctx) override { notAvailable(ctx); }
  void binaryMail(Context& ctx) override { notAvailable(ctx); }
  void quoteToBoard(Context& ctx, const std::string&, const std::string&) override { notAvailable(ctx); }
  void quoteMail(Context& ctx, const std::string&, const std::string&,
                 const std::function<void()>&) override {
    notAvailable(ctx);
  }
  bool repost(Context& ctx, const std::string&, int, const std::string&) override {
    notAvailable(ctx);
    // The notice has overwritten the status row, so the list must be redrawn.
    return true;
  }

private:
  static void notAvailable(Context& ctx) {
    Screen& scr = ctx.screen;
    S_COLOR(scr, 7, 0);
    PrintAt(scr, 1, scr.StatusRow, fitField(sjis("この機能は使えません"), 79));
    Beep(scr);
    WaitAnyKey(scr);
  }
};

} // namespace

MemberCommands& UnavailableCommands() {
  // Holds nothing: every context without commands of its own shares it.
  static NoCommands none;
  return none;
}

int ProbeFile(Context& ctx, std::string_view path) {
  // Any earlier error number is lost here; read it before probing.
  ctx.lastError = 0;
  platform::File f;
  int err = f.open(path, platform::OpenMode::Input);
  if (err != 0) ctx.lastError = err;
  return ctx.lastError;
}

// Call after ParseNetSettings, which has already put the other directories through S_EN; TEXT and
// PAD are left as configured, hence the calls here.
std::vector<std::string> Context::netDirectories() const {
  const Settings& set = settings;
  std::vector<std::string> dirs = {set.MAKE_DIR, set.MAIL_DIR,      set.PROF_DIR,
                                   set.HOSOKU,   S_EN(set.TEXT, 2), S_EN(set.PAD, 2)};
  // ParseNetSettings upper-cases LISTOUT_DIR, so an exact comparison suffices.
  if (set.LISTOUT_DIR != "NONE") dirs.push_back(set.LISTOUT_DIR);
  std::sort(dirs.begin(), dirs.end());
  // unique drops only neighbouring equals, hence the sort; MAKE_DIR and MAIL_DIR both "A:\NET\"
  // give one entry, but spellings differing in case stay separate.
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  return dirs;
}

} // namespace zelk
