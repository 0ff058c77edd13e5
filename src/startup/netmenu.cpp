// The net menu: a list page of the configured nets' names.
#include "startup/startup.h"

#include "screen/listpage.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk {
namespace {
constexpr int kNameWidth = 70; // bytes of a list row given to the name; cut beyond
} // namespace

void SelectNet(Context& ctx) {
  Screen& scr = ctx.screen;
  ctx.downloadTotal = 0;

  ListPage page(scr, ctx.cursors.netMenu);
  page.titleName = ctx.net.name;
  page.pageKeys = false;
  page.count = [&] { return ctx.netCount; };
  // fitField never leaves half a double-byte character at the cut.
  page.line = [&](int k) { return fitField(ctx.nets[static_cast<size_t>(k)].name, kNameWidth); };
  page.onKey = [&](const std::string& key, bool) {
    if (key == keys::Esc || key == "\b") {
      ClearScreen(scr);
      scr.con.flush();
      throw ProgramExit{kExitNormal, {}};
    }
    if (key == "\r") return ListAction::leave();
    if (key == "?") {
      ctx.commands().runDownloadCheck(ctx);
      return ListAction::redraw();
    }
    return ListAction::stay();
  };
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
