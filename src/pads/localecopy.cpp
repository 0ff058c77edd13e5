// The send-text file and the pads in the locale's encoding, for terminal programs that send
// UTF-8 (or EUC-JP) text.
#include "pads/pads.h"

#include "members/boardlist.h"
#include "platform/bridge.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "textutil/textutil.h"

namespace zelk::pads {

// Goes through the send-text file and the two pads in turn, converting each from Shift-JIS and
// adding it to one string; a failure becomes a line in problems and the next file still gets its
// turn.
std::string SendTextForLocale(const Context& ctx, std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& path :
       {ctx.net.sendTextFile, members::DownloadPadPathFor(ctx), members::UploadPadPathFor(ctx)}) {
    std::string text;
    const int err = platform::readWholeFile(path, text);
    // A missing file is normal: it leaves neither a heading nor a problem line.
    if (err == platform::kFileNotFound) continue;
    if (err != 0) {
      problems.push_back(platform::fileFailureText(sjis("読めません"), path, err));
      continue;
    }
    std::vector<platform::StrictFailure> lost, unused;
    // Losses in the heading's path are dropped; problems lists those of the text alone.
    out += platform::sjisToLocale("==> " + path + " <==\r\n", unused);
    out += platform::sjisToLocale(text, lost);
    for (const platform::StrictFailure& f : lost)
      problems.push_back(path + " " + numberText(f.line) + sjis(" 行 ") + numberText(f.column) +
                         sjis(" 桁: この文字コードにない文字 ") + f.what + sjis(" を ? にしました"));
  }
  return out;
}

} // namespace zelk::pads
