// Child programs: the editor, the file-search tool, the pager, the archive tool and the shell.
// The user's own setting runs as written; paths and listed names go in as single shell words.
#include "screen/screen.h"

#include "platform/process.h"
#include "textutil/textutil.h"

namespace zelk {

std::string EditorCommandLine(std::string_view editorSetting, std::string_view path) {
  std::string quoted = platform::quotedHostPath(path);
  size_t p = editorSetting.find("%1");
  if (p == std::string_view::npos) return std::string(editorSetting) + " " + quoted;
  return std::string(editorSetting.substr(0, p)) + quoted +
         std::string(editorSetting.substr(p + 2));
}

void RunEditor(Screen& scr, std::string_view editorSetting, std::string_view path) {
  std::string command = EditorCommandLine(editorSetting, path);
  ClearScreen(scr);
  platform::runCommand(scr.con, command);
}

void RunFindTool(Screen& scr, std::string_view findSetting, std::string_view fileLine) {
  ClearScreen(scr);
  Locate(scr, 1, 1, false);
  std::string field(fileLine.size() > 5 ? fileLine.substr(5, 12) : std::string_view());
  std::string base, ext;
  S_FDEV(base, ext, field); // field comes back without its blanks
  // The name comes from a host's list: it is one word, whatever it holds.
  // The tool's output is on the real terminal, not on the planes: the pause for a key happens
  // there, before the screen is taken back.
  static const std::string prompt = sjis("   何かｷｰを押してください  ");
  platform::runCommand(scr.con, std::string(findSetting) + platform::shellQuote(field), {{}, prompt});
  ClearScreen(scr);
}

void RunPager(Screen& scr, std::string_view pagerSetting, std::string_view path) {
  ClearScreen(scr);
  platform::runCommand(scr.con, std::string(pagerSetting) + " " + platform::quotedHostPath(path));
}

void RunArchiveTool(Screen& scr, std::string_view lzhSetting, std::string_view path) {
  ClearScreen(scr);
  platform::runCommand(scr.con, std::string(lzhSetting) + " " + platform::quotedHostPath(path));
}

void RunShell(Screen& scr, std::string_view hint) {
  if (!hint.empty()) PrintLine(scr, hint);
  platform::runCommand(scr.con, "", {std::string(hint), {}});
}

} // namespace zelk
