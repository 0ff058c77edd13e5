// Child programs: the editor, the file-search tool, the pager, the archive tool and the shell.
// The user's setting runs as written; paths and listed names go in as single shell words. The
// command line is built once, in the host's encoding; a path or name never reads as an option.
#include "screen/screen.h"

#include "platform/bridge.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "textutil/textutil.h"

namespace zelk {

namespace {

std::string editorSetting(std::string_view setting) {
  return platform::hostCommand(setting, {"VISUAL", "EDITOR"}, "vi");
}
std::string pagerSetting(std::string_view setting) {
  return platform::hostCommand(setting, {"PAGER"}, "less");
}

std::string pagerCommandLine(std::string_view setting, const std::string& hostPath) {
  return pagerSetting(setting) + " " + platform::quotedPathWord(hostPath);
}

// What went wrong with an edit, on our own screen, until a key is pressed.
void reportEdit(Screen& scr, const platform::EditOutcome& outcome, std::string_view path) {
  ClearScreen(scr);
  Locate(scr, 3, 1, false);
  if (outcome.unconvertible) {
    const platform::StrictFailure& f = outcome.failure;
    // A character the editor's encoding could not show is named at the changed line.
    PrintLine(
        scr,
        sjis(f.notShown ? " 表示できなかった文字の行が変わりました: " : " シフトJISにない文字があります: ") +
            f.what + " (" + numberText(f.line) + sjis(" 行 ") + numberText(f.column) + sjis(" 桁)"));
  } else if (outcome.changedMeanwhile) {
    PrintLine(scr, sjis(" ファイルが編集中に変わりました。編集した文章は書き戻しません。"));
  } else if (outcome.keptCopy.empty()) {
    PrintLine(scr, sjis(" 編集用の写しを作れません (") + platform::dosErrorReason(outcome.error) + ")");
  } else {
    PrintLine(scr, sjis(" 編集した文章を書き戻せません (") + platform::dosErrorReason(outcome.error) + ")");
  }
  PrintLine(scr, sjis(" ") + platform::hostPathText(path) + sjis(" は変わっていません。"));
  if (!outcome.keptCopy.empty()) {
    // The copy lives in private scratch space, which the system may clear at logout.
    PrintLine(scr, sjis(" 編集した文章は次のファイルに残してあります:"));
    PrintLine(scr, platform::utf8ToSjis(outcome.keptCopy, platform::Unconvertible::KeepBytes));
    PrintLine(scr, outcome.resumable ? sjis(" 次にこのファイルを編集すると、この続きから始まります。")
                                     : sjis(" 次の編集では使いません。要る文章は写してください。"));
    PrintLine(scr, sjis(" ログアウトや再起動で消えることがあります。"));
  }
  WaitAnyKey(scr); // the caller redraws
}

} // namespace

std::string EditorCommandLine(std::string_view editorSetting_, std::string_view hostPath) {
  const std::string setting = editorSetting(editorSetting_);
  const std::string quoted = platform::quotedPathWord(hostPath);
  size_t p = setting.find("%1");
  if (p == std::string::npos) return setting + " " + quoted;
  return setting.substr(0, p) + quoted + setting.substr(p + 2);
}

bool RunEditor(Screen& scr, std::string_view editorSetting_, std::string_view path,
               const platform::EditOwner& owner, std::string_view note) {
  ClearScreen(scr);
  platform::EditOutcome outcome = platform::editThroughBridge(
      path,
      [&](const std::string& hostPath) {
        platform::runCommand(scr.con, EditorCommandLine(editorSetting_, hostPath));
      },
      owner, note);
  if (!outcome.ok()) reportEdit(scr, outcome, path);
  return outcome.ok();
}

void RunFindTool(Screen& scr, std::string_view findSetting, std::string_view fileLine) {
  ClearScreen(scr);
  Locate(scr, 1, 1, false);
  std::string field(fileLine.size() > 5 ? fileLine.substr(5, 12) : std::string_view());
  std::string base, ext;
  S_FDEV(base, ext, field); // field comes back without its blanks
  // The name comes from a host's list: it is one word, whatever it holds. The tool's output
  // is on the real terminal, not on the planes: the pause for a key happens there, where
  // WaitAnyKey puts it, before the screen is taken back.
  platform::runCommand(scr.con, platform::hostCommand(findSetting) + platform::quotedHostName(field),
                       {{}, AnyKeyPrompt(), scr.StatusRow, 50});
  ClearScreen(scr);
}

void RunPager(Screen& scr, std::string_view pagerSetting_, std::string_view path) {
  ClearScreen(scr);
  bool shown = false;
  const int err = platform::viewThroughBridge(path, [&](const std::string& hostPath) {
    shown = true;
    platform::runCommand(scr.con, pagerCommandLine(pagerSetting_, hostPath));
  });
  if (shown) return;
  // The converted copy could not be made (a full scratch disk): say so instead of nothing.
  PrintLine(scr, platform::fileFailureText(sjis("表示用の写しを作れません"), path, err));
  WaitAnyKey(scr);
}

void RunArchiveTool(Screen& scr, std::string_view lzhSetting, std::string_view path) {
  ClearScreen(scr);
  // The tool only lists and ends: its listing stays until a key is pressed.
  platform::runCommand(scr.con, platform::hostCommand(lzhSetting) + " " + platform::quotedHostPath(path),
                       {{}, AnyKeyPrompt(), scr.StatusRow, 50});
}

void RunShell(Screen& scr, std::string_view hint) {
  if (!hint.empty()) PrintLine(scr, hint);
  platform::runCommand(scr.con, "", {std::string(hint), {}});
}

} // namespace zelk
