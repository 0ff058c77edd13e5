// Messages about failed file operations: the host path the user can find, and the reason in
// words instead of a DOS error number.
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/sjis.h"

namespace zelk::platform {

std::string dosErrorReason(int err) {
  const char* why = nullptr;
  switch (err) {
  case kOk:
    return std::string();
  case kFileNotFound:
    why = "ファイルがありません";
    break;
  case kPathNotFound:
    why = "ディレクトリがありません";
    break;
  case kAccessError:
    why = "アクセスできません (権限、ディレクトリ、読み出し専用)";
    break;
  case kBadFileName:
    why = "ファイル名にできない名前です";
    break;
  case kDiskFull:
    why = "ディスクがいっぱいか、ファイルが大きすぎます";
    break;
  case kDeviceIoError:
    why = "入出力エラー";
    break;
  case kTooManyFiles:
    why = "開いているファイルが多すぎます";
    break;
  case kPastEnd:
    why = "ファイルの終わりを越えました";
    break;
  default:
    why = "ファイル操作の誤り";
    break;
  }
  return utf8ToSjis(why);
}

std::string hostPathText(std::string_view dosPath) {
  std::string host;
  // A path that cannot be resolved is shown as the best guess of where it would be.
  if (detail::resolve(dosPath, true, host) != kOk && host.empty()) return std::string(dosPath);
  return detail::hostNameToDos(host);
}

std::string fileFailureText(std::string_view what, std::string_view dosPath, int err) {
  std::string text(what);
  text += ": " + hostPathText(dosPath);
  if (err != kOk) text += " (" + dosErrorReason(err) + ")";
  return text;
}

} // namespace zelk::platform
