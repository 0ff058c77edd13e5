// Entry of zelk: the command line, the start-up dispatch and the program's member commands.
#include "app/cutscreen.h"
#include "browser/browser.h"
#include "convert/convert.h"
#include "dlcheck/dlcheck.h"
#include "filelist/filelist.h"
#include "logcut/logcut.h"
#include "pads/pads.h"
#include "pads/repost.h"
#include "pads/write.h"
#include "platform/bridge.h"
#include "platform/console.h"
#include "platform/namecache.h"
#include "platform/sjis.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The member commands of the program, each handed to the subsystem that does it.
class ProgramCommands : public zelk::MemberCommands {
public:
  using Context = zelk::Context;
  using File = zelk::platform::File;
  bool cutLogs(Context& ctx) override { return zelk::app::CutLogsOnScreen(ctx); }
  void runDownloadCheck(Context& ctx) override { zelk::dlcheck::CheckDownloadHistory(ctx); }
  void showNewFiles(Context& ctx) override { zelk::filelist::FileListBrowser(ctx); }
  void globalSearch(Context& ctx, File& fileBoards) override {
    zelk::filelist::GlobalSearch(ctx, fileBoards, 0);
  }
  void globalSearchById(Context& ctx, File& fileBoards) override {
    zelk::filelist::GlobalSearch(ctx, fileBoards, 1);
  }
  void registerUpload(Context& ctx, File& fileBoards, int form) override {
    zelk::pads::RegisterUpload(ctx, fileBoards, uploadForm(form));
  }
  void writeOnBoard(Context& ctx) override { zelk::pads::WriteOnBoard(ctx); }
  void binaryMail(Context& ctx) override { zelk::pads::BinaryMailCommand(ctx); }
  void quoteToBoard(Context& ctx, const std::string& fileLine, const std::string& boardLabel) override {
    zelk::pads::QuoteToBoard(ctx, zelk::netdb::FileLine::fromRecord(fileLine), boardLabel);
  }
  void quoteMail(Context& ctx, const std::string& fileLine, const std::string& boardLabel,
                 const std::function<void()>& showUploader) override {
    zelk::pads::QuoteMail(ctx, zelk::netdb::FileLine::fromRecord(fileLine), boardLabel, showUploader);
  }
  bool repost(Context& ctx, const std::string& fileName, int form, const std::string& fileLine) override {
    return zelk::pads::Repost(ctx, fileName, uploadForm(form), fileLine);
  }

private:
  static zelk::pads::UploadForm uploadForm(int form) {
    return form == 1 ? zelk::pads::UploadForm::HostDirect : zelk::pads::UploadForm::Bracket;
  }
};

constexpr int kExitUsage = 2;

const char* const kUsage =
    "使い方: zelk [ネットIDヘッダ | ボードリスト.QMV | ログ.LOG]\n"
    "        zelk /CONV=ファイル名 [ネットIDヘッダ]\n"
    "        zelk --cut [ネットIDヘッダ]     ログの切り出しだけを行う\n"
    "        zelk --again [ネットIDヘッダ]   前回のログをもう一度切り出す\n"
    "        zelk --send-text [ネットIDヘッダ] 送信テキストとパッドを端末の文字コードで表示する\n"
    "        zelk --help | --version\n"
    "環境変数: TMP, PATH, ZELK (ZELK.CFG の場所), ZELK_DRIVES (例 C=/home/me/dos/c;D=/mnt/d)\n";

struct Options {
  bool help = false, version = false, cut = false, again = false, sendText = false;
  std::vector<std::string> rest; // what forms the command tail
  std::string error;
};

Options parseOptions(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0].rfind("--", 0) != 0) {
    o.rest = std::move(args); // the DOS command line, untouched
    return o;
  }
  for (const std::string& a : args) {
    if (a == "--help")
      o.help = true;
    else if (a == "--version")
      o.version = true;
    else if (a == "--cut")
      o.cut = true;
    else if (a == "--again")
      o.cut = o.again = true;
    else if (a == "--send-text")
      o.sendText = true;
    else if (a.rfind("--", 0) == 0)
      o.error = "zelk: 不明なオプション " + a;
    else
      o.rest.push_back(a);
  }
  const bool netOption = o.cut || o.sendText;
  if (!netOption && !o.rest.empty() && !o.help && !o.version)
    o.error = "zelk: オプションの後に余分な引数があります";
  if (netOption && o.rest.size() > 1) o.error = "zelk: 指定できるネットIDヘッダは一つです";
  if (o.cut && o.sendText) o.error = "zelk: --cut と --send-text は一緒に使えません";
  return o;
}

// Shift-JIS lines for the host's terminal after the full-screen console has gone.
void printHost(FILE* to, const std::vector<std::string>& sjisLines) {
  for (const std::string& l : sjisLines) std::fprintf(to, "%s\n", zelk::platform::sjisForTerminal(l).c_str());
}

int runConversion(zelk::Context& ctx) {
  zelk::ConversionRequest req = zelk::ParseConversion(ctx.commandTail);
  // The converted file's directory may be a net's database: not while another zelk has it.
  const std::string& base = req.kind == zelk::ConversionRequest::Kind::List ? req.base : std::string();
  zelk::platform::DirLock lock(zelk::platform::DirLock::LockFile::RemoveIfMade);
  if (std::string busy = zelk::OpenOtherNetDatabase(ctx, lock, zelk::logcut::ParentDir(base));
      !busy.empty()) {
    zelk::PrintLine(ctx.screen, busy);
    return 1;
  }
  int err = 0;
  switch (req.kind) {
  case zelk::ConversionRequest::Kind::List:
    err = zelk::ConvertList(ctx, req.sourceExt, req.targetExt, req.direction, req.base);
    break;
  case zelk::ConversionRequest::Kind::IdTable:
    err = zelk::ConvertIdTable(ctx, req.direction, req.base);
    break;
  case zelk::ConversionRequest::Kind::Unknown:
    zelk::Beep(ctx.screen);
    zelk::EndProgram(ctx, kExitUsage, {zelk::UnknownConversionMessage(ctx.commandTail)});
  }
  return err == 0 ? zelk::kExitNormal : 1;
}

[[noreturn]] void endWith(zelk::Context& ctx, int status, const std::string& sjisMessage) {
  zelk::EndProgram(ctx, status, {sjisMessage});
}

int run(zelk::Context& ctx, const Options& opt, bool interactive) {
  using namespace zelk;
  std::string tail = CommandTailFromArgs(opt.rest);
  if ((opt.cut || opt.sendText) && IsConversionTail(tail))
    endWith(ctx, kExitUsage, sjis("zelk: --cut, --send-text と /CONV= は一緒に使えません"));
  PrepareStartUp(ctx, StartupEnvironment::fromProcess(), std::move(tail));
#ifdef ZELK_FAULT_INJECTION
  ctx.faults = platform::FaultPlan::fromEnvironment(); // a shipped zelk never fails on purpose
#endif
  if (IsConversionTail(ctx.commandTail)) return runConversion(ctx);

  if (opt.sendText) {
    // For terminal programs that send the locale's encoding: the files stay Shift-JIS.
    LoadStartNet(ctx, NetHeaderNeeded());
    // No start-up notices: standard output carries the files' text alone (a file that cannot
    // be read is named on standard error below).
    std::vector<std::string> problems;
    const std::string text = pads::SendTextForLocale(ctx, problems);
    ctx.screen.con.flush();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    printHost(stderr, problems);
    return problems.empty() ? kExitNormal : 1;
  }
  if (opt.cut) {
    LoadStartNet(ctx, NetHeaderNeeded());
    ShowNetNotices(ctx, false);
    return app::BatchCutOnScreen(ctx, opt.again);
  }

  ProgramCommands commands;
  ctx.setCommands(commands);
  // Without a terminal the net menu would wait for keys that never come.
  const ProgramExit noTerminal{1,
                               {sjis("zelk: 閲覧画面には端末が必要です（標準入出力が端末ではありません）")}};
  LoadStartNet(ctx, interactive ? std::nullopt : std::optional<ProgramExit>(noTerminal));
  ShowNetNotices(ctx, interactive);
  if (!interactive) endWith(ctx, noTerminal.status, noTerminal.messages[0]);
  browser::MainBrowser(ctx);
  ClearScreen(ctx.screen);
  // What the last action wrote (a board list opened directly and left) would go with the screen.
  if (!ctx.screen.notice.empty()) endWith(ctx, kExitNormal, ctx.screen.notice);
  return kExitNormal;
}

} // namespace

int main(int argc, char** argv) {
  Options opt = parseOptions(argc, argv);
  if (!opt.error.empty()) {
    std::fprintf(stderr, "%s\n%s", zelk::platform::utf8ForTerminal(opt.error).c_str(),
                 zelk::platform::utf8ForTerminal(kUsage).c_str());
    return kExitUsage;
  }
  if (opt.help) {
    std::fputs(zelk::platform::utf8ForTerminal(kUsage).c_str(), stdout);
    return 0;
  }
  if (opt.version) {
    std::printf("zelk %s\n", zelk::kVersion);
    return 0;
  }

  zelk::platform::ignoreFileSizeSignal();
  std::string error;
  // The batch modes print lines that must stay in the terminal after the end: no full screen.
  const bool batch = opt.cut || opt.sendText || zelk::IsConversionTail(zelk::CommandTailFromArgs(opt.rest));
  std::unique_ptr<zelk::platform::Console> console = zelk::platform::openConsole(error, /*plainOnly=*/batch);
  if (!console) {
    std::fprintf(stderr, "zelk: %s\n", zelk::platform::utf8ForTerminal(error).c_str());
    return 1;
  }
  const bool interactive = console->isInteractive();
  zelk::Screen screen(*console);
  zelk::platform::NameCache hostNames; // each host directory listed once, not on every open
  zelk::platform::UseNameCache useHostNames(hostNames);
  zelk::Context ctx(screen);
  try {
    int status = run(ctx, opt, interactive);
    console->flush();
    zelk::platform::restoreTerminal();
    return status;
  } catch (const zelk::ProgramExit& e) {
    console->flush();
    zelk::platform::restoreTerminal();
    // The full-screen terminal is gone with what it showed: say it again on the real one.
    // Without a terminal nothing was shown yet (EndProgram), and errors go to standard error.
    printHost(e.status == 0 ? stdout : stderr, e.messages);
    return e.status;
  } catch (const std::exception& e) {
    zelk::platform::restoreTerminal();
    std::fprintf(stderr, "%s\n",
                 zelk::platform::utf8ForTerminal(std::string("zelk: 処理を続けられないエラーが起きました: ") +
                                                 e.what())
                     .c_str());
    return zelk::kExitFatal;
  }
}
