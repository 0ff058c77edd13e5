// The history index: the downloads of the terminal histories and the download record files,
// by name, in memory.
#include "dlcheck/dlcheck.h"

#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace zelk::dlcheck {

namespace {

// Bytes of columns first..last (1-based), shorter or empty where the line is shorter.
std::string_view columns(std::string_view line, size_t first, size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// A name field: trailing blanks removed, then every blank.
std::string nameField(std::string_view field) { return RemoveChar(trimRight(field), " "); }

// A size field: leading blanks removed, then every "," (thousands separators).
double countField(std::string_view field) { return ValueOf(RemoveChar(trimLeft(field), ",")); }

// The size as a decimal text: an integer without blanks, a fraction with its point.
std::string sizeText(double size) {
  if (std::isfinite(size) && size == std::floor(size) && std::fabs(size) < 1e15)
    return numberText(static_cast<long>(size));
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, size, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// FNV-1a, 64 bits, with a final mix: FNV's low bits alone (the slot number) cluster for
// names that differ only in their last characters.
std::uint64_t hashOf(std::string_view key) {
  std::uint64_t h = 14695981039346656037u;
  for (unsigned char c : key) h = (h ^ c) * 1099511628211u;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  return h;
}

constexpr size_t kBatch = 16;

} // namespace

double ValueOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

std::optional<Download> ParseHistoryLine(std::string_view line, HistoryKind kind) {
  if (kind == HistoryKind::KTX) {
    if (columns(line, 48, 48) != "D") return std::nullopt;
    return Download{nameField(columns(line, 24, 35)), countField(columns(line, 37, 46))};
  }
  // WTERM and Air Craft write the same columns: the size is rate x transfer time.
  if (columns(line, 19, 20) != "DL") return std::nullopt;
  std::string_view time = columns(line, 22, 26); // mm:ss
  std::string_view minutes = time.substr(0, 2);
  std::string_view seconds = time.size() > 2 ? time.substr(time.size() - 2) : time;
  double duration = std::round(60 * ValueOf(minutes) + ValueOf(seconds));
  return Download{nameField(columns(line, 29, 40)), countField(columns(line, 43, 48)) * duration};
}

Download ParseFileLine(std::string_view line) {
  return Download{nameField(columns(line, 6, 17)), ValueOf(trimLeft(columns(line, 19, 25)))};
}

void Progress::show() {
  PrintAt(scr_, 60, scr_.con.cursorRow(), numberText(done_) + "/" + numberText(total_));
  // The check reads no keys while it works: without this the terminal would show nothing
  // of it until the end.
  scr_.con.flush();
}

double StoredSize(double size) {
  // An integer's text reads back exactly.
  if (size == std::floor(size) && std::fabs(size) < 1e15) return size;
  return ValueOf(sizeText(size));
}

HistoryIndex::HistoryIndex(Context& ctx) : ctx_(ctx) {}

void HistoryIndex::add(const Download& d) {
  if (d.name.empty()) return; // nothing could ever be looked up under it
  std::string key = toUpperAscii(d.name);
  const std::uint64_t hash = hashOf(key);
  makeRoom();
  __builtin_prefetch(&slots_[static_cast<size_t>(hash) & (slots_.size() - 1)]);
  pending_.push_back(Pending{std::move(key), hash, StoredSize(d.size)});
  if (pending_.size() == kBatch) flush();
}

void HistoryIndex::makeRoom() {
  // At most half the slots used keeps the probes short.
  if ((names_.size() + pending_.size() + 1) * 2 <= slots_.size()) return;
  slots_.assign(std::max<size_t>(1024, slots_.size() * 2), 0);
  const size_t mask = slots_.size() - 1;
  for (size_t i = 0; i < names_.size(); ++i) {
    size_t at = static_cast<size_t>(names_[i].hash) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::uint32_t>(i + 1);
  }
  for (const Pending& p : pending_) __builtin_prefetch(&slots_[static_cast<size_t>(p.hash) & mask]);
}

void HistoryIndex::flush() {
  // The names behind the slots are fetched too before any is compared.
  const size_t mask = slots_.size() - 1;
  for (const Pending& p : pending_)
    if (std::uint32_t slot = slots_[static_cast<size_t>(p.hash) & mask]; slot != 0)
      __builtin_prefetch(&names_[slot - 1]);
  for (Pending& p : pending_) {
    const size_t at = slotOf(p.key, p.hash);
    if (slots_[at] == 0) {
      Name n{p.hash, 0, 0, static_cast<std::uint32_t>(p.key.size()), {}};
      if (p.key.size() <= sizeof n.key) {
        std::memcpy(n.key, p.key.data(), p.key.size());
      } else {
        const auto offset = static_cast<std::uint32_t>(longKeys_.size());
        std::memcpy(n.key, &offset, sizeof offset);
        longKeys_ += p.key;
      }
      names_.push_back(n);
      slots_[at] = static_cast<std::uint32_t>(names_.size());
    }
    added_.emplace_back(slots_[at] - 1, p.size);
  }
  pending_.clear();
}

std::string_view HistoryIndex::keyOf(const Name& n) const {
  if (n.keyLength <= sizeof n.key) return {n.key, n.keyLength};
  std::uint32_t offset;
  std::memcpy(&offset, n.key, sizeof offset);
  return std::string_view(longKeys_).substr(offset, n.keyLength);
}

size_t HistoryIndex::slotOf(std::string_view key, std::uint64_t hash) const {
  const size_t mask = slots_.size() - 1;
  for (size_t at = static_cast<size_t>(hash) & mask;; at = (at + 1) & mask) {
    if (slots_[at] == 0) return at;
    const Name& n = names_[slots_[at] - 1];
    if (n.hash == hash && keyOf(n) == key) return at;
  }
}

void HistoryIndex::group() {
  // Counting sort by name: the sizes of the earlier groups stay where they are and each
  // name's new sizes join its group.
  std::vector<double> grouped(sizes_.size() + added_.size());
  std::vector<std::uint32_t> fill(names_.size() + 1, 0);
  for (const auto& [name, size] : added_) ++fill[name + 1];
  for (size_t i = 0; i < names_.size(); ++i) fill[i + 1] += fill[i] + names_[i].sizeCount;
  for (size_t i = 0; i < names_.size(); ++i) {
    Name& n = names_[i];
    std::copy_n(sizes_.begin() + n.sizesAt, n.sizeCount, grouped.begin() + fill[i]);
    n.sizesAt = fill[i];
    fill[i] += n.sizeCount;
  }
  for (const auto& [name, size] : added_) {
    grouped[fill[name]++] = size;
    ++names_[name].sizeCount;
  }
  for (Name& n : names_) std::sort(grouped.begin() + n.sizesAt, grouped.begin() + n.sizesAt + n.sizeCount);
  sizes_.swap(grouped);
  added_.clear();
  added_.shrink_to_fit();
}

bool HistoryIndex::indexHistoryFile(std::string_view path, HistoryKind kind) {
  if (toUpperAscii(path) == "NONE") return true;
  Screen& scr = ctx_.screen;
  static const std::string notFound = sjis(" が見つかりません");
  static const std::string working = sjis(" を処理中...");
  if (ProbeFile(ctx_, path) != 0) {
    PrintLine(scr, platform::hostPathText(path) + notFound); // where the user looks for it
    return false;
  }
  Print(scr, std::string(path) + working);
  platform::File in;
  if (int err = in.open(path, platform::OpenMode::Input); err != 0) {
    ctx_.lastError = err;
    PrintLine(scr, "");
    return false;
  }
  Progress progress(scr, in.size());
  std::string line;
  bool ok = true;
  for (;;) {
    int err = in.readLine(line);
    if (err == platform::kPastEnd) break;
    if (err != 0) {
      ctx_.lastError = err;
      ok = false;
      break;
    }
    progress.step(in.position());
    if (std::optional<Download> d = ParseHistoryLine(line, kind)) add(*d);
  }
  progress.finish();
  PrintLine(scr, "");
  return ok;
}

void HistoryIndex::indexDwnFile(std::string_view path) {
  Screen& scr = ctx_.screen;
  Print(scr, "     " + std::string(path) + " .....");
  platform::File in;
  if (int err = in.open(path, platform::OpenMode::Input); err != 0) {
    ctx_.lastError = err;
    PrintLine(scr, "");
    return;
  }
  Progress progress(scr, in.size());
  std::string line;
  for (;;) {
    int err = in.readLine(line);
    if (err != 0) {
      if (err != platform::kPastEnd) ctx_.lastError = err;
      break;
    }
    progress.step(in.position());
    add(ParseFileLine(line));
  }
  progress.finish();
  (void)in.close(); // read only
  PrintLine(scr, "");
}

bool HistoryIndex::lookUp(std::string_view name, double size) {
  return lookUpAll({Download{std::string(name), size}})[0];
}

std::vector<bool> HistoryIndex::lookUpAll(const std::vector<Download>& files) {
  std::vector<bool> found(files.size(), false);
  if (!pending_.empty()) flush();
  if (names_.empty()) return found;
  if (!added_.empty()) group();
  const size_t mask = slots_.size() - 1;
  std::string keys[kBatch];
  std::uint64_t hashes[kBatch];
  for (size_t from = 0; from < files.size(); from += kBatch) {
    const size_t count = std::min(kBatch, files.size() - from);
    // The slots, the names behind them and their sizes fetched a batch at a time before any
    // is used.
    for (size_t i = 0; i < count; ++i) {
      keys[i] = toUpperAscii(files[from + i].name);
      hashes[i] = hashOf(keys[i]);
      __builtin_prefetch(&slots_[static_cast<size_t>(hashes[i]) & mask]);
    }
    for (size_t i = 0; i < count; ++i)
      if (std::uint32_t slot = slots_[static_cast<size_t>(hashes[i]) & mask]; slot != 0)
        __builtin_prefetch(&names_[slot - 1]);
    std::uint32_t slots[kBatch];
    for (size_t i = 0; i < count; ++i) {
      slots[i] = keys[i].empty() ? 0 : slots_[slotOf(keys[i], hashes[i])];
      if (slots[i] != 0) __builtin_prefetch(&sizes_[names_[slots[i] - 1].sizesAt]);
    }
    for (size_t i = 0; i < count; ++i) {
      if (slots[i] == 0) continue;
      const Name& n = names_[slots[i] - 1];
      // The difference grows both ways from size: the nearest size on either side decides.
      const double size = files[from + i].size;
      const auto first = sizes_.begin() + n.sizesAt, last = first + n.sizeCount;
      const auto above = std::lower_bound(first, last, size);
      found[from + i] = (above != last && std::fabs(size - *above) < 20) ||
                        (above != first && std::fabs(size - *std::prev(above)) < 20);
    }
  }
  return found;
}

} // namespace zelk::dlcheck
