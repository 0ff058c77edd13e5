// The rewrites of ZELK.CFG made by the menus, and the safe replacement of the file.
#include "cfgutil/cfgutil.h"

#include "netdb/cfgsection.h"
#include "platform/files.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

namespace zelk {
namespace {

// TidiedSeparators recognises this line by its first ten dashes, so a separator of another length
// must still begin with at least ten.
const std::string kSeparator(78, '-');
using netdb::kNetListEnd;
using netdb::kNetListStart;
using netdb::kSectionEnd;
using netdb::kSectionStart;

// substr clamps its length, so a line shorter than the prefix compares unequal instead of being
// read past its end.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Serves comparisons and newly made section lines; lines carried over from the old file are pushed
// in their own spelling.
std::string upper(std::string_view s) { return toUpperAscii(s); }

// Two lines per net, header then name. The net table counts from 1, so slot 0 is never written.
void appendNetTable(const Context& ctx, CfgLines& out) {
  for (int n = 1; n <= ctx.netCount; ++n) {
    const NetEntry& e = ctx.nets[static_cast<size_t>(n)];
    out.push_back(e.header);
    out.push_back(e.name);
  }
}

void appendNetList(const Context& ctx, CfgLines& out) {
  out.emplace_back(kNetListStart);
  appendNetTable(ctx, out);
  out.emplace_back(kNetListEnd);
  out.push_back(kSeparator);
}

// Index of the line ending the net list that starts at i, or old.size() when it never ends.
size_t listEnd(const CfgLines& old, size_t i) {
  // The search begins behind the start line at i, so the result is always greater than i and
  // callers that jump to it make progress.
  for (size_t j = i + 1; j < old.size(); ++j)
    if (upper(old[j]) == kNetListEnd) return j;
  return old.size();
}

// Index of the last line of the section starting at i (its end line when found is true); the
// section reader's rule, so that one broken section never swallows the sections behind it.
size_t sectionEnd(const CfgLines& old, size_t i, std::string_view endLine, bool& found) {
  const netdb::SectionSpan span = netdb::SpanAt(old, i, endLine);
  found = span.terminated;
  return span.last;
}

// A setting's value line as the file holds it; a key without a member (RATE2) is the current rate.
std::string settingValue(const Context& ctx, const std::vector<SettingTarget>& table, std::string_view key) {
  const SettingTarget* t = FindSettingTarget(table, key);
  // A key named in CommonKeys or NetKeys but absent from the target table ends the rewrite here,
  // before any line reaches the disk.
  if (!t) throw FatalError("configuration key without a setting: " + std::string(key));
  if (t->text) return ctx.settings.*(t->text);
  return numberText(t->number ? ctx.settings.*(t->number) : ctx.currentRate);
}

void appendNetKeys(const Context& ctx, CfgLines& out) {
  for (const ConfigKey& key : NetKeys()) {
    out.emplace_back(key.name);
    out.push_back(settingValue(ctx, NetSettingTargets(), key.name));
  }
}

} // namespace

// Keys and values come from ctx, while the net list and the sections are copied from old line by
// line, so values edited for a net are not written here.
CfgLines CommonSettingsLines(const Context& ctx, const CfgLines& old) {
  CfgLines out{kSeparator, sjis("                        ＺＥＬＫ．ＥＸＥ用設定ファイル"), kSeparator};
  for (const ConfigKey& key : CommonKeys()) {
    out.emplace_back(key.name);
    out.push_back(settingValue(ctx, CommonSettingTargets(), key.name));
  }
  out.push_back(kSeparator);
  // Index just behind the common block; a net list made from memory goes here, ahead of the copied
  // sections.
  const size_t listPlace = out.size();
  bool haveList = false;
  for (size_t i = 0; i < old.size(); ++i) {
    std::string u = upper(old[i]);
    size_t last = i;
    if (u == kNetListStart) {
      last = listEnd(old, i);
      haveList = true;
    } else if (startsWith(u, kSectionStart)) {
      bool found = false;
      last = sectionEnd(old, i, {}, found);
    } else {
      continue;
    }
    // The second bound matters for an unterminated net list: listEnd then gives old.size(), which
    // is no valid index.
    for (size_t j = i; j <= last && j < old.size(); ++j) out.push_back(old[j]);
    out.push_back(kSeparator);
    // Continues behind the copied block, so lines inside a section are never tested as the start
    // of another block.
    i = last;
  }
  if (!haveList) {
    CfgLines list;
    appendNetList(ctx, list);
    out.insert(out.begin() + static_cast<long>(listPlace), list.begin(), list.end());
  }
  return out;
}

// Lines outside the net list and the current net's section pass through in order. Both sides of
// the comparison are upper-cased, so a header kept in lower case still finds its section.
CfgLines NetSectionLines(const Context& ctx, const CfgLines& old) {
  const std::string header = upper(ctx.net.header);
  const std::string startLine = std::string(kSectionStart) + header;
  const std::string endLine = std::string(kSectionEnd) + header;
  CfgLines out;
  bool haveList = false, haveSection = false;
  size_t firstSection = std::string::npos; // place in out for a missing net list
  for (size_t i = 0; i < old.size(); ++i) {
    std::string u = upper(old[i]);
    if (u == kNetListStart) {
      haveList = true;
      out.push_back(old[i]);
      appendNetTable(ctx, out);
      size_t last = listEnd(old, i);
      // A list that ran to the end of the file without its end line gets one here.
      out.push_back(last < old.size() ? old[last] : std::string(kNetListEnd));
      // The old separator behind the block is copied as well, so two may now stand together;
      // TidiedSeparators reduces them to one when the menus end.
      out.push_back(kSeparator);
      i = last;
      continue;
    }
    // A position in out, not in old, taken before the section line is pushed, so an inserted list
    // lands directly in front of it.
    if (startsWith(u, kSectionStart) && firstSection == std::string::npos) firstSection = out.size();
    if (u == startLine) {
      haveSection = true;
      out.push_back(old[i]);
      appendNetKeys(ctx, out);
      bool found = false;
      size_t last = sectionEnd(old, i, endLine, found);
      // An unterminated section gets its missing end line, so the next read finds it closed.
      out.push_back(found ? old[last] : endLine);
      out.push_back(kSeparator);
      i = last;
      continue;
    }
    out.push_back(old[i]);
  }
  if (!haveSection) {
    out.push_back(startLine);
    appendNetKeys(ctx, out);
    out.push_back(endLine);
    out.push_back(kSeparator);
  }
  if (!haveList) {
    CfgLines list;
    appendNetList(ctx, list);
    size_t at = firstSection == std::string::npos ? out.size() : firstSection;
    out.insert(out.begin() + static_cast<long>(at), list.begin(), list.end());
  }
  return out;
}

// The header is a parameter because the net has already left the table in ctx, from which the list
// is rebuilt.
CfgLines DeletedNetLines(const Context& ctx, const CfgLines& old, std::string_view header) {
  const std::string startLine = std::string(kSectionStart) + upper(header);
  const std::string endLine = std::string(kSectionEnd) + upper(header);
  CfgLines out;
  for (size_t i = 0; i < old.size(); ++i) {
    std::string u = upper(old[i]);
    if (u == kNetListStart) {
      out.push_back(old[i]);
      appendNetTable(ctx, out);
      size_t last = listEnd(old, i);
      out.push_back(last < old.size() ? old[last] : std::string(kNetListEnd));
      i = last;
    } else if (u == startLine) {
      bool found = false;
      // Moves i to the section's last line without pushing anything, which drops the whole
      // section; a second section with the same header goes the same way.
      i = sectionEnd(old, i, endLine, found);
    } else {
      out.push_back(old[i]);
    }
  }
  return out;
}

// Only the section is added; the net list and the net's keys follow when NetSectionLines runs.
CfgLines NewNetLines(const CfgLines& old, std::string_view header) {
  CfgLines out = old;
  out.push_back(std::string(kSectionStart) + upper(header));
  out.emplace_back();
  out.push_back(std::string(kSectionEnd) + upper(header));
  return out;
}

CfgLines TidiedSeparators(const CfgLines& old) {
  const std::string tenDashes(10, '-');
  CfgLines out;
  bool previousDashes = false;
  for (const std::string& line : old) {
    // The start of the line decides, not the whole line: ten dashes followed by text count as a
    // separator too.
    bool dashes = startsWith(line, tenDashes);
    if (!(dashes && previousDashes)) out.push_back(line);
    // Set for dropped lines too, so a run of three separators leaves one, while separators with a
    // key line between them both stay.
    previousDashes = dashes;
  }
  return out;
}

int ReadConfigLines(Context& ctx, CfgLines& lines) {
  lines.clear();
  if (!platform::fileExists(ctx.configFile())) return 0;
  // Through the section reader's decoding: a file saved in UTF-8 is written back in Shift-JIS.
  netdb::CfgText text;
  ctx.lastError = netdb::ReadConfigText(ctx.configFile(), text);
  if (ctx.lastError == 0 && !text.refused.empty())
    ctx.lastError = platform::kBadFileMode; // unreadable as text
  // The lines are handed over even when an error is returned, so a caller must test the result
  // before using them.
  lines = std::move(text.lines);
  return ctx.lastError;
}

int ReplaceConfigFile(Context& ctx, const CfgLines& lines, bool keepBackup) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  const std::string scratch = ctx.configDir + std::string(kConfigScratchName);
  const std::string backup = ctx.configDir + "zelk_cfg.bak";
  // The scratch file comes first: if it cannot be written, neither the backup nor ZELK.CFG is
  // touched.
  int err = platform::writeFileAtomic(scratch, bytes);
  if (err == 0 && keepBackup && platform::fileExists(ctx.configFile()))
    err = platform::copyFile(ctx.configFile(), backup);
  // Reached only when the wanted backup succeeded, so the old file is not replaced while its copy
  // is missing.
  if (err == 0) err = platform::renameFile(scratch, ctx.configFile());
  if (err != 0) (void)platform::deleteFiles(scratch); // the first error is the one to report
  ctx.lastError = err;
  return err;
}

} // namespace zelk
