// The net menu: a list page of the configured nets' names.
#include "startup/startup.h"

#include "netdb/netopen.h"
#include "platform/txn.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk {
namespace {

constexpr int kNameWidth = 70; // bytes of a list row given to the name; cut beyond

// The configured nets by name; RETURN picks one, ? runs the download-history check.
class NetList : public ListSource {
public:
  explicit NetList(Context& ctx) : ctx_(ctx) {
    options.titleName = ctx.net.name;
    options.pageKeys = false;
  }
  int count() override { return ctx_.netCount; }
  // fitField never leaves half a double-byte character at the cut.
  std::string line(int k) override { return fitField(ctx_.nets[static_cast<size_t>(k)].name, kNameWidth); }
  std::string keyHint() override { return sjis(" RETURN 選択   ? ﾀﾞｳﾝﾛｰﾄﾞ履歴のﾁｪｯｸ   ESC 終了"); }
  ListAction onKey(ListPage& page, const std::string& key, bool) override {
    if (key == keys::Esc || key == "\b") {
      ClearScreen(page.scr);
      page.scr.con.flush();
      throw ProgramExit{kExitNormal, {}};
    }
    if (key == "\r") return ListAction::leave();
    if (key == "?") {
      ctx_.commands().runDownloadCheck(ctx_);
      return ListAction::redraw();
    }
    return ListAction::stay();
  }

private:
  Context& ctx_;
};

// What the opening did with a run left unfinished is said; the refusal goes to the caller.
std::string said(Context& ctx, const netdb::OpenStatus& status) {
  if (!status.notice.empty()) PrintLine(ctx.screen, status.notice);
  for (const std::string& note : status.appendNotes) PrintLine(ctx.screen, note);
  return status.refusal;
}
} // namespace

std::string OpenNetDatabase(Context& ctx) {
  if (!ctx.netLock) ctx.netLock = std::make_shared<platform::DirLock>();
  return said(ctx, netdb::openDatabase(*ctx.netLock, ctx.settings.MAKE_DIR, ctx.netDirectories()));
}

std::string OpenOtherNetDatabase(Context& ctx, platform::DirLock& lock, const std::string& dir) {
  if (ctx.netLock && ctx.netLock->held() && ctx.netLock->covers(dir)) return {};
  // Another net's directories are its own configuration's: its database directory only.
  return said(ctx, netdb::openDatabase(lock, dir, {dir}));
}

void SelectNet(Context& ctx) {
  Screen& scr = ctx.screen;
  ctx.downloadTotal = 0;

  NetList nets(ctx);
  ListPage page(scr, ctx.cursors.netMenu, nets);
  for (;;) {
    page.run();
    const NetEntry& chosen = ctx.nets[static_cast<size_t>(ctx.cursors.netMenu)];
    MakeNetCurrent(ctx, chosen.header, chosen.name);
    const std::string refused = OpenNetDatabase(ctx);
    if (refused.empty()) return;
    ClearScreen(scr);
    PrintLine(scr, refused);
    WaitAnyKey(scr);
    ClearScreen(scr);
  }
}

} // namespace zelk
