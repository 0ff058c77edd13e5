/*
 * Finds the logs stamped later than the stored stamp and picks those a run will cut. DirSearch
 * delivers stamps as text, S_DATE and S_TIME turn them into a day number and seconds, and all
 * comparisons use that pair. SelectLogs gathers candidates over the patterns, trims them when they
 * exceed kMaxSelectedLogs, then lists their paths while moving the newest stamp forward.
 */
#include "logcut/logcut.h"

#include "platform/files.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <cstdio>

namespace zelk::logcut {

namespace {

// The numeric value of a piece of text as the date and time routines read it: leading blanks
// and a sign allowed, anything that is not a number counts 0.
long valueOf(std::string_view text) {
  long v = 0;
  return parseNumber(text, v) ? v : 0;
}

std::string twoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

bool isLeap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

} // namespace

// The month straddles both bytes: 5B2Fh gives day 15, month 1 + 8 = 9 and year 45 + 1980, so
// "2025/09/15".
std::string DosDateText(std::uint16_t dateWord) {
  const int lo = dateWord & 0xFF, hi = dateWord >> 8;
  const int day = lo & 0x1F;
  const int month = (lo & 0xE0) / 32 + (hi & 1) * 8;
  const int year = (hi & 0xFE) / 2 + 1980;
  return std::to_string(year) + "/" + twoDigits(month) + "/" + twoDigits(day);
}

// Seconds are packed halved: 6C5Ah gives 26 * 2 = 52 seconds, 2 + 32 = 34 minutes and 13 hours, so
// "13:34:52".
std::string DosTimeText(std::uint16_t timeWord) {
  const int lo = timeWord & 0xFF, hi = timeWord >> 8;
  const int seconds = (lo & 0x1F) * 2;
  const int minutes = (lo & 0xE0) / 32 + (hi & 7) * 8;
  const int hours = (hi & 0xF8) / 8;
  return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

// Returns a running day number in which 1600-01-01 is 1. Fields are taken by position, so "/" and
// "-" serve alike. An eight-character date is widened in the caller's string: year 51 becomes
// 1951, 50 becomes 2050.
long S_DATE(std::string& date) {
  if (date.size() == 8) date = (valueOf(date.substr(0, 2)) > 50 ? "19" : "20") + date;
  const long year = valueOf(date.substr(0, 4));
  const long month = date.size() > 5 ? valueOf(date.substr(5, 2)) : 0;
  const long day = valueOf(date.size() >= 2 ? date.substr(date.size() - 2) : date);
  static constexpr long daysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const long y = year - 1600;
  long n = 365 * y + y / 4 - y / 100 + y / 400;
  if (y > 0) n += 1;
  // A month outside 1..12 (a damaged stamp) adds no days rather than reading off the table.
  n += day + (month >= 1 && month <= 12 ? daysBefore[month - 1] : 0);
  // y / 4 already counts the current leap year's extra day, so it is taken back here and given
  // again only after February. Thus 2024-02-29 gives 154923 and 2024-03-01 gives 154924.
  if (isLeap(year)) {
    if (month > 2) n += 1;
    if (y > 0) n -= 1;
  }
  return n;
}

// Also normalizes the caller's string: "9:05" becomes "09:05:00" and gives 32700.
double S_TIME(std::string& time) {
  if (time.size() < 3 || time[2] != ':') time = "0" + time;
  if (time.size() != 8) time += ":00";
  const long h = valueOf(time.substr(0, 2));
  const long m = valueOf(time.substr(3, 2));
  const long s = valueOf(time.substr(time.size() - 2));
  return static_cast<double>(h * 3600 + m * 60 + s);
}

std::string ParentDir(std::string_view path) {
  std::string name(path), directory; // character-wise: a kanji's trail byte 5Ch is no "\\"
  S_GETPAT(name, directory);
  return directory;
}

bool DirSearch::FindFirstEntry(std::string_view pattern, std::string& name, std::string& date,
                               std::string& time) {
  names_.clear();
  dates_.clear();
  times_.clear();
  next_ = 0;
  // All matches are read here into parallel lists, and FindNextEntry only walks them. A search
  // error looks the same as no match.
  std::vector<platform::DirEntry> entries;
  if (platform::findFiles(pattern, entries) != 0) return false;
  for (const platform::DirEntry& e : entries) {
    names_.push_back(e.name);
    dates_.push_back(DosDateText(e.dosDate));
    // The packed word keeps only even seconds; the exact second comes from the
    // modification time (local offsets are whole minutes).
    std::string t = DosTimeText(e.dosTime);
    // The double remainder keeps times before 1970 in 0..59. The exact second is used only if it
    // agrees with the packed one: for a packed 26, 52 and 53 pass, and otherwise the packed time
    // stands.
    const int second = static_cast<int>(((e.mtime % 60) + 60) % 60);
    if (second / 2 == (e.dosTime & 0x1F)) t = t.substr(0, 6) + twoDigits(second);
    times_.push_back(t);
  }
  return take(name, date, time);
}

bool DirSearch::FindNextEntry(std::string& name, std::string& date, std::string& time) {
  return take(name, date, time);
}

bool DirSearch::take(std::string& name, std::string& date, std::string& time) {
  if (next_ >= names_.size()) return false;
  name = names_[next_];
  date = dates_[next_];
  time = times_[next_];
  ++next_;
  return true;
}

void WarnFutureTimestamp(CutObserver& out, std::string_view fileName, FutureWarning warning) {
  out.warning({sjis("未来のﾀｲﾑｽﾀﾝﾌﾟを持つﾌｧｲﾙです： ") + std::string(fileName),
               sjis("切り出し処理は行いますが、DATﾌｧｲﾙのﾃﾞｰﾀには反映されません"),
               "          " + sjis("-----　何かキーを押してください　-----")},
              warning == FutureWarning::WaitForKey);
}

namespace {

struct Candidate {
  std::string path, name, date, time;
  long day = 0;
  double seconds = 0;
  bool future = false;
};

bool earlier(const Candidate& a, const Candidate& b) {
  return a.day < b.day || (a.day == b.day && a.seconds < b.seconds);
}
bool sameStamp(const Candidate& a, const Candidate& b) { return a.day == b.day && a.seconds == b.seconds; }

// With more newer logs than the table holds, take the oldest ones, so that the stamp stored
// after this run still lets the next run find the rest. Logs of one second are not split
// across runs (the next run could not tell them apart); logs stamped in the future wait,
// since they can never become the stored stamp.
std::vector<bool> chooseWithinBound(const std::vector<Candidate>& all) {
  std::vector<bool> chosen(all.size(), false);
  std::vector<size_t> order;
  for (size_t i = 0; i < all.size(); ++i)
    if (!all[i].future) order.push_back(i);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return earlier(all[a], all[b]); });
  size_t take = std::min(order.size(), static_cast<size_t>(kMaxSelectedLogs));
  // If the limit falls inside a group of equal stamps, the whole group is put off. With a limit of
  // 3 and stamps 10, 20, 20, 20, first moves back from 2 to 1 and one log is taken. A group
  // reaching back to the start keeps the full limit, as otherwise nothing would be chosen.
  if (take < order.size() && sameStamp(all[order[take - 1]], all[order[take]])) {
    size_t first = take - 1;
    while (first > 0 && sameStamp(all[order[first - 1]], all[order[take]])) --first;
    if (first > 0) take = first;
  }
  for (size_t k = 0; k < take; ++k) chosen[order[k]] = true;
  return chosen;
}

} // namespace

void SelectLogs(CutObserver& observer, const std::vector<std::string>& patterns, const LogState& stored,
                LogSelection& out, FutureWarning warning) {
  // The stamp holds the date in its first ten characters and the time in its last eight. An empty
  // stamp gives a day number far below any DOS date, so every log found counts as newer.
  std::string storedDate = stored.stamp.substr(0, 10);
  std::string storedTime =
      stored.stamp.size() >= 8 ? stored.stamp.substr(stored.stamp.size() - 8) : stored.stamp;
  const long storedDay = S_DATE(storedDate);
  const double storedSeconds = S_TIME(storedTime);

  int year = 0, month = 0, day = 0;
  observer.today(year, month, day);
  std::string todayText = std::to_string(year) + "-" + twoDigits(month) + "-" + twoDigits(day);
  std::string nowText = observer.timeOfDay();
  const long today = S_DATE(todayText);
  const double now = S_TIME(nowText);

  // Starting from the stored values keeps the old stamp when no newer log turns up.
  out = LogSelection{};
  out.newestDate = storedDate;
  out.newestTime = storedTime;
  out.newestName = stored.name;
  out.sizeToStore = stored.size;

  std::vector<Candidate> all;
  for (const std::string& pattern : patterns) {
    const std::string dir = ParentDir(pattern);
    DirSearch search;
    Candidate c;
    for (bool found = search.FindFirstEntry(pattern, c.name, c.date, c.time); found;
         found = search.FindNextEntry(c.name, c.date, c.time)) {
      c.day = S_DATE(c.date);
      c.seconds = S_TIME(c.time);
      // Strictly later: a log with exactly the stored stamp is passed over.
      if (!(c.day > storedDay || (c.day == storedDay && c.seconds > storedSeconds))) continue;
      c.future = today < c.day || (today == c.day && now < c.seconds);
      c.path = dir + c.name;
      all.push_back(c);
    }
  }

  std::vector<bool> chosen(all.size(), true);
  // Future logs are held back only when this limit applies; otherwise they are selected too.
  if (all.size() > static_cast<size_t>(kMaxSelectedLogs)) chosen = chooseWithinBound(all);

  long newestDay = storedDay;
  double newestSeconds = storedSeconds;
  for (size_t i = 0; i < all.size(); ++i) {
    if (!chosen[i]) {
      ++out.deferred;
      continue;
    }
    const Candidate& c = all[i];
    if (c.day > newestDay || (c.day == newestDay && c.seconds > newestSeconds)) {
      // A future stamp must not become the newest one, or logs written before that moment would be
      // skipped by later runs. The log's path is still added below.
      if (c.future) {
        WarnFutureTimestamp(observer, c.name, warning);
      } else {
        out.newestDate = c.date;
        out.newestTime = c.time;
        out.newestName = c.name;
        newestDay = c.day;
        newestSeconds = c.seconds;
      }
    }
    // Paths keep the order in which the search found them, not the order of their stamps.
    out.paths.push_back(c.path);
  }
}

} // namespace zelk::logcut
