#include "startup/context.h"

#include "platform/files.h"
#include "screen/screen.h"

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
  ctx.lastError = 0;
  platform::File f;
  int err = f.open(path, platform::OpenMode::Input);
  if (err != 0) ctx.lastError = err;
  return ctx.lastError;
}

} // namespace zelk
