// The encoding bridge: locale detection, conversion to the tools' encoding and strictly back,
// and the private copies the editor and the pager work on.
#include "platform/bridge.h"

#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <unordered_map>
#include <vector>

namespace zelk::platform {
namespace {

std::string normalised(std::string_view codeset) {
  std::string norm;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    norm += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return norm;
}

bool isUtf8(const ToolEncoding& enc) { return normalised(enc.codeset) == "UTF8"; }

// Host file steps on the private copies (the scratch directory is ours, mode 0700).
// Writes bytes into a file just created; a failure removes it.
bool fillNew(int fd, const std::string& path, std::string_view bytes) {
  bool ok = true;
  while (ok && !bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

bool writeNew(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd >= 0 && fillNew(fd, path, bytes);
}

bool readHost(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  bytes.swap(out);
  return true;
}

std::string hostPathOf(std::string_view dosPath);

// An absolute host path: a kept copy must not depend on the directory zelk started in.
std::string absoluteHostPathOf(std::string_view dosPath) {
  std::string host = hostPathOf(dosPath);
  if (host.starts_with('/')) return host;
  const std::string cwd = currentDirectory();
  return cwd == "." ? host : cwd + "/" + host;
}

// One kept copy per original and owner: the name carries a hash of the original's host path
// and of whose the edit is. "" when there is no private scratch space.
std::string editCopyPath(const std::string& hostPath, const EditOwner& owner) {
  const std::string scratch = privateScratchDir();
  if (scratch.empty()) return {};
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::string_view bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  };
  mix(hostPath);
  if (!owner.net.empty() || !owner.destination.empty()) {
    mix(std::string_view("\0", 1));
    mix(owner.net);
    mix(std::string_view("\0", 1));
    mix(absoluteHostPathOf(owner.destination));
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return scratch + "/edit-" + hex + "-" + detail::hostName(hostPath);
}

std::string hostPathOf(std::string_view dosPath) {
  std::string host;
  if (detail::resolve(dosPath, false, host) != kOk && host.empty()) host = detail::dosNameToHost(dosPath);
  return host;
}

// Splits at LF, each piece keeping its LF (and CR).
template <typename F> void forEachLine(std::string_view text, F f) {
  while (!text.empty()) {
    size_t nl = text.find('\n');
    size_t len = nl == std::string_view::npos ? text.size() : nl + 1;
    f(text.substr(0, len));
    text.remove_prefix(len);
  }
}

std::string hexByte(unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "byte %02X", c);
  return buf;
}

// Line and column (in characters of UTF-8, else bytes) of an offset.
void locate(std::string_view text, size_t offset, bool utf8, StrictFailure& f) {
  f.line = 1;
  f.column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++f.line;
      f.column = 1;
    } else if (!utf8 || (c & 0xC0) != 0x80) {
      ++f.column;
    }
  }
}

// A line without its end: an editor may write LF, CR LF or more CRs.
std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A line of the original as the tool is given it, and the first character its encoding could
// not show (with its column in characters).
struct OriginalLine {
  std::string_view sjis;
  std::string tool;
  std::string lost;
  long lostColumn = 0;
};

std::vector<OriginalLine> originalLines(const ToolEncoding& enc, std::string_view original) {
  std::vector<OriginalLine> lines;
  forEachLine(original, [&](std::string_view raw) {
    OriginalLine l{withoutLineEnd(raw), {}, {}, 0};
    const std::string utf8 = sjisToUtf8(l.sjis, Unconvertible::Replace);
    if (isUtf8(enc)) {
      l.tool = utf8;
    } else {
      l.tool = utf8ToCodeset(enc.codeset, utf8);
      std::string shown;
      size_t bad = 0;
      if (!codesetToUtf8(enc.codeset, l.tool, shown, bad)) shown.clear();
      // The first character that did not come through ("?" stands in for it). Both texts are
      // well-formed UTF-8.
      auto charLength = [](std::string_view t, size_t at) -> size_t {
        if (at >= t.size()) return 0;
        const auto c = static_cast<unsigned char>(t[at]);
        return std::min<size_t>(t.size() - at, c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1);
      };
      long column = 1;
      for (size_t i = 0, j = 0; i < utf8.size(); ++column) {
        const size_t len = charLength(utf8, i), shownLen = charLength(shown, j);
        if (shown.compare(j, shownLen, utf8, i, len) != 0) {
          l.lost = codePointName(std::string_view(utf8).substr(i, len));
          l.lostColumn = column;
          break;
        }
        i += len;
        j += shownLen;
      }
    }
    lines.push_back(std::move(l));
  });
  return lines;
}

// One changed line back to Shift-JIS; on failure the column and what was found there.
bool lineToSjisStrict(const ToolEncoding& enc, std::string_view line, std::string& sjis,
                      StrictFailure& failure) {
  std::string utf8;
  if (isUtf8(enc)) {
    utf8.assign(line);
  } else if (size_t bad = 0; !codesetToUtf8(enc.codeset, line, utf8, bad)) {
    locate(line, bad, false, failure);
    failure.what = hexByte(static_cast<unsigned char>(line[bad]));
    return false;
  }
  size_t bad = 0, badLen = 0;
  if (utf8ToSjisStrict(utf8, sjis, bad, badLen)) return true;
  locate(utf8, bad, true, failure);
  const std::string_view seq = std::string_view(utf8).substr(bad, badLen);
  failure.what = isValidUtf8(seq) ? codePointName(seq) : hexByte(static_cast<unsigned char>(seq[0]));
  return false;
}

// Moves a kept copy that can no longer be resumed to the first free "<copy>.old", ".old1",
// ... (link refuses an existing name, so no earlier one is written over). Its new path, or ""
// when it could not be moved (it then stays where it is).
std::string setAside(const std::string& copy) {
  for (int n = 0; n < 1000; ++n) {
    const std::string aside = copy + ".old" + (n == 0 ? std::string() : std::to_string(n));
    if (::link(copy.c_str(), aside.c_str()) == 0) {
      ::unlink(copy.c_str());
      return aside;
    }
    if (errno != EEXIST) break;
  }
  return {};
}

} // namespace

std::string localeCodeset() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    std::string_view s(v);
    const size_t dot = s.find('.');
    if (dot == std::string_view::npos) return {};
    s = s.substr(dot + 1);
    return std::string(s.substr(0, s.find('@')));
  }
  return {};
}

bool localeIsShiftJis() {
  const std::string norm = normalised(localeCodeset());
  return norm == "SJIS" || norm == "SHIFTJIS" || norm == "CP932" || norm == "WINDOWS31J" || norm == "MSKANJI";
}

ScreenEncoding screenEncodingOfLocale() {
  if (localeIsShiftJis()) return ScreenEncoding::ShiftJis;
  const std::string norm = normalised(localeCodeset());
  return norm == "EUCJP" || norm == "UJIS" ? ScreenEncoding::EucJp : ScreenEncoding::Utf8;
}

std::string sjisToScreenEncoding(ScreenEncoding encoding, std::string_view sjis) {
  switch (encoding) {
  case ScreenEncoding::ShiftJis:
    return std::string(sjis);
  case ScreenEncoding::EucJp:
    return utf8ToCodeset(kEucJpCodeset, sjisToUtf8(sjis, Unconvertible::Replace));
  case ScreenEncoding::Utf8:
    break;
  }
  return sjisToUtf8(sjis, Unconvertible::Replace);
}

std::string sjisForTerminal(std::string_view sjis) {
  return sjisToScreenEncoding(screenEncodingOfLocale(), sjis);
}

std::string utf8ForTerminal(std::string_view utf8) {
  switch (screenEncodingOfLocale()) {
  case ScreenEncoding::ShiftJis:
    return utf8ToSjis(utf8, Unconvertible::Replace);
  case ScreenEncoding::EucJp:
    return utf8ToCodeset(kEucJpCodeset, utf8);
  case ScreenEncoding::Utf8:
    break;
  }
  return std::string(utf8);
}

ToolEncoding toolEncoding() {
  const char* off = std::getenv("ZELK_BRIDGE");
  if (off && normalised(off) == "OFF") return {true, {}};
  return localeEncoding();
}

ToolEncoding localeEncoding() {
  ToolEncoding enc;
  if (localeIsShiftJis()) {
    enc.passThrough = true;
    return enc;
  }
  enc.codeset = localeCodeset();
  // The screen is rendered in UTF-8; a locale without a code set (or one iconv does not
  // know) gets the same.
  if (enc.codeset.empty() || normalised(enc.codeset) == "UTF8" || !codesetKnown(enc.codeset))
    enc.codeset = "UTF-8";
  return enc;
}

std::string sjisToTool(const ToolEncoding& enc, std::string_view sjis) {
  if (enc.passThrough) return std::string(sjis);
  std::string utf8 = sjisToUtf8(sjis, Unconvertible::Replace);
  return isUtf8(enc) ? utf8 : utf8ToCodeset(enc.codeset, utf8);
}

std::string sjisToLocale(std::string_view sjis, std::vector<StrictFailure>& lost) {
  const ToolEncoding enc = localeEncoding();
  if (enc.passThrough) return std::string(sjis);
  std::string out;
  long lineNo = 0;
  forEachLine(sjis, [&](std::string_view raw) {
    ++lineNo;
    const std::vector<OriginalLine> line = originalLines(enc, raw);
    const std::string shown = sjisToTool(enc, raw);
    out += shown;
    if (!line.empty() && !line[0].lost.empty()) {
      lost.push_back({lineNo, line[0].lostColumn, line[0].lost, true});
    } else if (const size_t bad = shown.find("\xEF\xBF\xBD"); isUtf8(enc) && bad != std::string::npos) {
      // Bytes no table knows (U+FFFD in UTF-8).
      StrictFailure f;
      locate(shown, bad, true, f);
      lost.push_back({lineNo, f.column, "U+FFFD", true});
    }
  });
  return out;
}

bool toolToSjisStrict(const ToolEncoding& enc, std::string_view text, std::string_view original,
                      std::string& sjis, StrictFailure& failure) {
  if (enc.passThrough) {
    sjis.assign(text);
    return true;
  }
  const std::vector<OriginalLine> lines = originalLines(enc, original);
  // Lines are compared in the tool's own bytes without their ends, so that a line the tool
  // could not show exactly still comes back as it was when it was left alone, whatever line
  // end the editor wrote. Equal forms of different lines are matched in their order.
  std::unordered_map<std::string_view, std::vector<size_t>> byForm;
  for (size_t i = 0; i < lines.size(); ++i) byForm[lines[i].tool].push_back(i);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  long lineNo = 0, firstChanged = 0;
  size_t next = 0; // the original line after the last one matched in order
  // A changed line between two lines matched in order stands for the original lines between
  // them: one of those the tool could not show would lose its character.
  auto lostBetween = [&](size_t from, size_t to) {
    if (firstChanged == 0) return false;
    for (size_t i = from; i < to; ++i) {
      if (lines[i].lost.empty()) continue;
      failure = {firstChanged, lines[i].lostColumn, lines[i].lost, true};
      return true;
    }
    return false;
  };
  bool ok = true;
  forEachLine(text, [&](std::string_view line) {
    ++lineNo;
    if (!ok) return;
    line = withoutLineEnd(line);
    if (auto same = byForm.find(line); same != byForm.end()) {
      const std::vector<size_t>& at = same->second;
      const auto inOrder = std::lower_bound(at.begin(), at.end(), next);
      if (inOrder != at.end()) {
        if (lostBetween(next, *inOrder)) {
          ok = false;
          return;
        }
        next = *inOrder + 1;
        firstChanged = 0;
      }
      out += lines[inOrder != at.end() ? *inOrder : at.back()].sjis;
      out += "\r\n";
      return;
    }
    if (firstChanged == 0) firstChanged = lineNo;
    std::string converted;
    if (!lineToSjisStrict(enc, line, converted, failure)) {
      ok = false;
      failure.line = lineNo;
      return;
    }
    out += converted;
    out += "\r\n";
  });
  if (ok && lostBetween(next, lines.size())) ok = false;
  if (ok) sjis.swap(out);
  return ok;
}

EditOutcome editThroughBridge(std::string_view dosPath, const std::function<void(const std::string&)>& run,
                              const EditOwner& owner, std::string_view note) {
  EditOutcome outcome;
  const ToolEncoding enc = toolEncoding();
  const std::string host = hostPathOf(dosPath);
  if (enc.passThrough) {
    run(host);
    return outcome;
  }
  std::string original;
  bool existed = true;
  if (int err = readWholeFile(dosPath, original); err != kOk) {
    if (err != kFileNotFound) {
      // Nothing we can read to convert: the editor meets the file itself and says why.
      run(host);
      return outcome;
    }
    existed = false; // the editor may create it
  }
  const std::string copy = editCopyPath(absoluteHostPathOf(dosPath), owner);
  if (copy.empty()) { // no private scratch space: the editor does not run, nothing changes
    outcome.error = kAccessError;
    return outcome;
  }
  const std::string basePath = copy + ".base"; // the original as the kept edit started from it
  const std::string notePath = copy + ".note"; // the caller's note kept with it
  const std::string fresh = sjisToTool(enc, original);
  // A kept edit is resumed while the original only grew since (zelk appends to pads and the
  // send-text file); what was appended meanwhile is kept after the edited text. An original
  // changed otherwise (the terminal program sent and emptied it) starts a fresh edit: the old
  // one is put aside, never written over newer text.
  std::string base = original, grown;
  struct stat st;
  bool resumed = false;
  if (::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::string savedBase;
    if (readHost(basePath, savedBase) && original.compare(0, savedBase.size(), savedBase) == 0) {
      resumed = true;
      grown = original.substr(savedBase.size());
      base.swap(savedBase);
    } else {
      setAside(copy); // should it fail, the copy stays and the fresh one below is refused
    }
  }
  ::unlink(basePath.c_str());
  ::unlink(notePath.c_str());
  if (!resumed && !writeNew(copy, fresh)) {
    outcome.error = kAccessError;
    return outcome;
  }
  run(copy);

  std::string edited;
  if (!readHost(copy, edited)) {
    // The editor removed its file: nothing was edited.
    ::unlink(copy.c_str());
    return outcome;
  }
  std::string back;
  if (!resumed && edited == fresh) {
    ::unlink(copy.c_str());
    return outcome;
  }
  // Without its base the copy cannot be resumed: the next edit would put it aside.
  auto keep = [&] {
    outcome.keptCopy = copy;
    outcome.resumable = writeNew(basePath, base) && writeNew(notePath, note);
  };
  // The terminal program may have sent and emptied the file while the editor was open, or
  // zelk appended to it: lines it only gained go after the edit; other changes win, and the
  // edit is put aside at once (it could not be resumed on the changed file).
  std::string now;
  const int nowErr = readWholeFile(dosPath, now);
  if (nowErr != kOk && nowErr != kFileNotFound) {
    outcome.error = nowErr;
    keep();
    return outcome;
  }
  if (now != original) {
    if (now.compare(0, original.size(), original) != 0) {
      outcome.changedMeanwhile = true;
      const std::string aside = setAside(copy);
      outcome.keptCopy = aside.empty() ? copy : aside;
      return outcome;
    }
    grown += now.substr(original.size());
    original.swap(now);
  }
  if (!toolToSjisStrict(enc, edited, base, back, outcome.failure)) {
    outcome.unconvertible = true;
    keep();
    return outcome;
  }
  if (!grown.empty()) {
    if (!back.empty() && back.back() != '\n') back += "\r\n";
    back += grown;
  }
  if (back != original || !existed) {
    if (int err = writeFileAtomic(dosPath, back); err != kOk) {
      outcome.error = err;
      keep();
      return outcome;
    }
  }
  ::unlink(copy.c_str());
  return outcome;
}

void discardKeptEdit(std::string_view dosPath, const EditOwner& owner) {
  const std::string copy = editCopyPath(absoluteHostPathOf(dosPath), owner);
  if (copy.empty()) return;
  for (const char* part : {"", ".base", ".note"}) ::unlink((copy + part).c_str());
}

std::string keptEditCopy(std::string_view dosPath, const EditOwner& owner) {
  const std::string copy = editCopyPath(absoluteHostPathOf(dosPath), owner);
  struct stat st;
  return !copy.empty() && ::lstat(copy.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? copy : std::string();
}

std::optional<std::string> resumableKeptEdit(std::string_view dosPath, const EditOwner& owner) {
  const std::string copy = keptEditCopy(dosPath, owner);
  std::string base, note, now;
  if (copy.empty() || !readHost(copy + ".base", base) || !readHost(copy + ".note", note) ||
      readWholeFile(dosPath, now) != kOk || now.compare(0, base.size(), base) != 0)
    return std::nullopt;
  return note;
}

bool leftWorkFile(std::string_view dosPath) {
  std::string host;
  struct stat st;
  return detail::resolve(dosPath, false, host) == kOk && ::lstat(host.c_str(), &st) == 0 &&
         S_ISREG(st.st_mode);
}

int viewThroughBridge(std::string_view dosPath, const std::function<void(const std::string&)>& run) {
  const ToolEncoding enc = toolEncoding();
  std::string original;
  const int err = readWholeFile(dosPath, original);
  if (enc.passThrough || err != kOk) {
    // Nothing to convert: the pager reports a missing file itself.
    run(hostPathOf(dosPath));
    return err;
  }
  const std::string scratch = privateScratchDir();
  if (scratch.empty()) return kAccessError;
  std::string tmpl = scratch + "/view-XXXXXX-" + detail::hostName(hostPathOf(dosPath));
  const int suffix = static_cast<int>(tmpl.size() - tmpl.rfind("XXXXXX") - 6);
  int fd = ::mkstemps(tmpl.data(), suffix); // O_EXCL, mode 0600
  if (fd < 0 || !fillNew(fd, tmpl, sjisToTool(enc, original))) return kAccessError;
  run(tmpl);
  ::unlink(tmpl.c_str());
  return kOk;
}

} // namespace zelk::platform
