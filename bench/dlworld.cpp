// A generated world for the download-history check, and the check run over it headless:
//   dlworld make DIR [history_lines] [entries] [seed]   writes ZELK.CFG, three terminal
//       histories and the board lists (with download record files) of three nets under DIR
//   dlworld check DIR   answers Y for every net, runs the check, prints its time and peak RSS
// The world mixes in what the matching has to get right: one name in several histories with
// other sizes, letter case, blanks inside names, double-byte names whose trail bytes are ASCII
// letters, sizes 19 and 20 apart, fractional WTERM rates, lines that are no downloads,
// entries flagged before, a short last record, a stale download record file.
#include "dlcheck/dlcheck.h"
#include "platform/headless.h"
#include "platform/namecache.h"
#include "screen/screen.h"
#include "startup/startup.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
};

// Double-byte first characters; 83h 41h and 83h 61h differ only in a trail byte that is an
// ASCII letter, as do 82h 60h and 82h 80h's neighbours.
const char* const kWide[] = {"\x83\x41", "\x83\x61", "\x82\x60", "\x82\x81",
                             "\x8A\xBF", "\x83\x5C", "\x88\x9F"};

std::string put(std::string line, size_t col, const std::string& text) {
  if (line.size() < col - 1 + text.size()) line.resize(col - 1 + text.size(), ' ');
  line.replace(col - 1, text.size(), text);
  return line;
}
std::string right(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
std::string lowered(std::string s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
      ++i; // keep trail bytes
    else if (c >= 'A' && c <= 'Z')
      s[i] = static_cast<char>(c + 32);
  }
  return s;
}

// The file names of the world: base (up to 8 bytes) and extension, as a list shows them.
struct Name {
  std::string base, ext;
  std::string field() const { // columns 6-17 of a board list entry
    std::string b = base;
    b.resize(8, ' ');
    return b + "." + ext;
  }
  std::string plain() const { return base + "." + ext; }
};

Name makeName(Rng& rng, int k) {
  static const char* const exts[] = {"LZH", "ZIP", "TXT", "lzh"};
  Name n;
  const int kind = rng.below(20);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", k % 100000);
  if (kind == 0)
    n.base = std::string(kWide[rng.below(7)]) + (digits + 1);
  else if (kind == 1)
    n.base = "A" + std::string(kWide[rng.below(7)]) + (digits + 2);
  else
    n.base = std::string(1, static_cast<char>('A' + rng.below(26))) + "F" + digits;
  n.ext = exts[rng.below(4)];
  return n;
}

// How a history or record file spells a name: case changed, or a blank inside.
std::string spelled(Rng& rng, const Name& n) {
  const int how = rng.below(10);
  Name s = n;
  if (how == 0) s.base = lowered(s.base), s.ext = lowered(s.ext);
  if (how == 1) s.base.insert(static_cast<unsigned char>(s.base[0]) >= 0x81 ? 2 : 1, " ");
  return s.field();
}

std::string ktxLine(Rng& rng, const std::string& name, long size, bool download) {
  std::string sz = std::to_string(size);
  if (rng.chance(30) && sz.size() > 3) sz.insert(sz.size() - 3, ",");
  std::string l = put(put(std::string(60, ' '), 1, "96/05/01 12:00:00"), 24, name);
  l = put(l, 37, right(sz, 10));
  return put(l, 48, download ? "D" : "U");
}

// WTERM / Air Craft: the size is rate x time; rates come as integers, with a thousands comma,
// or as fractions.
std::string wtermLine(Rng& rng, const std::string& name, long size, bool download) {
  int secs = 1 + rng.below(3000);
  std::string rate;
  const int how = rng.below(10);
  if (how == 0) {
    rate = std::to_string(rng.below(50)) + "." + std::to_string(rng.below(100));
  } else {
    long r = size / secs;
    if (r < 1) {
      r = 1;
      secs = static_cast<int>(std::max(1L, size));
      if (secs > 5999) secs = 5999;
    }
    rate = std::to_string(r);
    if (how == 1 && rate.size() > 3) rate.insert(rate.size() - 3, ",");
  }
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d", secs / 60, secs % 60);
  std::string l = put(std::string(60, ' '), 1, "96/05/01 12:00");
  l = put(put(l, 19, download ? "DL" : "UL"), 22, time);
  return put(put(l, 29, name), 43, right(rate, 6));
}

std::string fileLine(int number, const std::string& nameField, long size, char flag) {
  std::string l = put(std::string(80, ' '), 1, right(std::to_string(number), 4));
  l = put(l, 6, nameField);
  l = put(l, 18, right(std::to_string(size), 8));
  l[29] = flag;
  l = put(l, 31, "ABC00012");
  return put(l, 40, "96/05/01 comment").substr(0, 80);
}

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

int make(const fs::path& dir, long historyLines, long entries, std::uint64_t seed) {
  Rng rng{seed * 2654435761u + 1};
  const char* const nets[] = {"AAA", "BBB", "CCC"};
  std::string cfg;
  const auto line = [&](const std::string& l) { cfg += l + "\r\n"; };
  line("KTX");
  line((dir / "ktx.his").string());
  line("WTERM");
  line((dir / "wterm.his").string());
  line("AIRCRAFT");
  line((dir / "air.his").string());
  line("NET_NAME_START");
  for (const char* n : nets) {
    line(n);
    line(std::string("Net ") + n);
  }
  line("NET_NAME_END");
  for (const char* n : nets) {
    line(std::string("CFG_START_") + n);
    line("MAKE_DIR");
    line((dir / "db" / n).string() + "/");
    line(std::string("CFG_END_") + n);
  }
  writeFile(dir / "ZELK.CFG", cfg);

  // The entries of the board lists, by name; about a third were downloaded.
  std::vector<Name> names;
  std::vector<long> sizes;
  for (long k = 0; k < entries; ++k) {
    names.push_back(makeName(rng, static_cast<int>(k)));
    sizes.push_back(1 + rng.below(3000000));
  }
  // Histories: downloads of listed files (sizes off by -25..25, so both sides of 20 occur),
  // the same files again with other sizes, files never listed, and uploads.
  std::string his[3];
  for (long i = 0; i < historyLines; ++i) {
    const int which = i % 5 < 3 ? 0 : i % 5 == 3 ? 1 : 2;
    const bool download = !rng.chance(8);
    std::string name;
    long size;
    if (rng.chance(45)) {
      const long k = rng.below(static_cast<int>(entries));
      name = spelled(rng, names[static_cast<size_t>(k)]);
      size = sizes[static_cast<size_t>(k)] + (rng.chance(70) ? rng.below(51) - 25 : rng.below(200000));
    } else {
      name = spelled(rng, makeName(rng, 100000 + rng.below(800000)));
      size = 1 + rng.below(3000000);
    }
    if (size < 0) size = 0;
    his[which] +=
        (which == 0 ? ktxLine(rng, name, size, download) : wtermLine(rng, name, size, download)) + "\r\n";
  }
  his[0] += std::string(30, ' ') + "\r\n" + "short line\r\n";
  writeFile(dir / "ktx.his", his[0]);
  writeFile(dir / "wterm.his", his[1]);
  writeFile(dir / "air.his", his[2]);

  // Board lists of AAA and BBB (the nets to check) and of CCC (only read: its record files
  // hold files handled there).
  const long perList = 1000;
  long k = 0;
  int listNo = 0;
  while (k < entries) {
    const char* net = nets[listNo % 2];
    ++listNo;
    std::string qmv, dwn;
    for (long j = 0; j < perList && k < entries; ++j, ++k) {
      const Name& n = names[static_cast<size_t>(k)];
      const char flag = rng.chance(5) ? '*' : rng.chance(2) ? '+' : ' ';
      const std::string rec =
          fileLine(static_cast<int>(j + 1), n.field(), sizes[static_cast<size_t>(k)], flag);
      qmv += rec;
      if (flag == '*') dwn += trimmed(rec) + "\r\n";
    }
    char file[32];
    std::snprintf(file, sizeof file, "%s%04d", net, listNo);
    if (listNo == 3) qmv += qmv.substr(0, 50);                                    // a short last record
    if (listNo == 4) dwn = trimmed(fileLine(1, "GONE    .LZH", 5, '*')) + "\r\n"; // stale
    writeFile(dir / "db" / net / (std::string(file) + ".QMV"), qmv);
    if (!dwn.empty()) writeFile(dir / "db" / net / (std::string(file) + ".DWN"), dwn);
  }
  std::string ccc;
  for (int i = 0; i < 2000; ++i) {
    const long e = rng.below(static_cast<int>(entries));
    ccc += trimmed(fileLine(i + 1, spelled(rng, names[static_cast<size_t>(e)]),
                            sizes[static_cast<size_t>(e)] + rng.below(41) - 20, '*')) +
           "\r\n";
  }
  writeFile(dir / "db" / "CCC" / "CCC0001.DWN", ccc);
  writeFile(dir / "db" / "CCC" / "CCC0001.QMV", fileLine(1, "CCC     .LZH", 1, ' '));
  return 0;
}

int check(const fs::path& dir) {
  // As zelk's main sets the process up: each host directory listed once, not on every open.
  zelk::platform::NameCache hostNames;
  zelk::platform::UseNameCache useHostNames(hostNames);
  zelk::platform::HeadlessConsole con{25};
  zelk::Screen scr{con};
  zelk::Context ctx{scr};
  zelk::DetectScreenRows(scr);
  ctx.configDir = dir.string() + "/";
  zelk::LoadCommonSettings(ctx);
  std::string keys;
  for (int n = 0; n < ctx.netCount; ++n) keys += n < 2 ? "y" : "n";
  con.type(keys);
  const auto t0 = std::chrono::steady_clock::now();
  try {
    zelk::dlcheck::CheckDownloadHistory(ctx);
  } catch (const zelk::platform::KeyScriptExhausted&) {
    std::fprintf(stderr, "the check waited for a key (it reported a problem)\n");
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  struct rusage ru {};
  ::getrusage(RUSAGE_SELF, &ru);
  std::printf("check: %.1f ms, peak RSS %ld KB\n", ms, ru.ru_maxrss);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 2 ? argv[1] : "";
  if (mode == "make")
    return make(fs::absolute(argv[2]), argc > 3 ? std::atol(argv[3]) : 200000,
                argc > 4 ? std::atol(argv[4]) : 100000, argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1);
  if (mode == "check") return check(fs::absolute(argv[2]));
  std::fprintf(stderr, "usage: dlworld make DIR [history_lines] [entries] [seed] | dlworld check DIR\n");
  return 2;
}
