// Writes a synthetic captured log, or fills a database's profile and supplementary-file
// directories:
//   genlog OUT.LOG [--mode dense|realistic|plain|onesection] [--seed N] [--kib N] [--net HEADER]
//                  [--boards N]
//   genlog --prefill PROF_DIR HOSOKU_DIR [--count N] [--net HEADER]
#include "genlog.h"
#include "platform/sjis.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

// Turns the command line into generator options, then does one of two jobs: it writes a single
// log, or fills two directories with numbered files. Parsing finishes before anything is written,
// and the combined check after the loop rejects bad values with the usage text. The exit code is 2
// for a bad command line and 1 for a failed write.
const char* const kUsage =
    "usage: genlog OUT.LOG [--mode dense|realistic|plain|onesection] [--seed N] [--kib N]\n"
    "                      [--net HEADER(1-7)] [--boards 1-999]\n"
    "       genlog --prefill PROF_DIR HOSOKU_DIR [--count N] [--net HEADER(1-7)]\n";

bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes the buffer, so a write error that shows up only then, such as a full
  // disk, is still seen by the test below.
  f.close();
  if (!f) std::cerr << "genlog: cannot write " << path << "\n";
  return static_cast<bool>(f);
}

} // namespace

int main(int argc, char** argv) {
  genlog::Options o;
  const char* out = nullptr;
  const char* profDir = nullptr;
  const char* hosokuDir = nullptr;
  long count = 20000;
  bool badMode = false;
  for (int i = 1; i < argc; ++i) {
    // Returns null unless argv[i] is the named option; otherwise it steps i onto the value, so the
    // loop's own ++i then moves past both. A missing value ends the program.
    auto value = [&](const char* name) -> const char* {
      if (std::strcmp(argv[i], name) != 0) return nullptr;
      if (i + 1 >= argc) {
        std::cerr << "genlog: " << name << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (const char* v = value("--seed"))
      o.seed = std::strtoull(v, nullptr, 10);
    else if (const char* v = value("--kib"))
      o.targetBytes = std::strtol(v, nullptr, 10) * 1024;
    else if (const char* v = value("--net"))
      o.net = v;
    else if (const char* v = value("--boards"))
      o.boards = std::atoi(v);
    else if (const char* v = value("--count"))
      count = std::strtol(v, nullptr, 10);
    else if (const char* v = value("--mode")) {
      const std::string m = v;
      if (m == "dense")
        o.mode = genlog::Mode::Dense;
      else if (m == "realistic")
        o.mode = genlog::Mode::Realistic;
      else if (m == "plain")
        o.mode = genlog::Mode::Plain;
      else if (m == "onesection")
        o.mode = genlog::Mode::OneSection;
      else
        badMode = true;
    } else if (const char* v = value("--prefill")) {
      profDir = v;
      if (i + 1 >= argc) {
        std::cerr << "genlog: --prefill needs two directories\n";
        return 2;
      }
      hosokuDir = argv[++i];
    } else if (argv[i][0] == '-') {
      std::cerr << "genlog: unknown option " << argv[i] << "\n";
      return 2;
    } else
      out = argv[i];
  }
  // The first comparison is true when both or neither of the two jobs were asked for. A header of
  // at most 7 characters leaves room for a digit in the eight-character member ID.
  if ((out == nullptr) == (profDir == nullptr) || badMode || o.net.empty() || o.net.size() > 7 ||
      o.boards < 1 || o.boards > 999 || count < 0) {
    std::cerr << kUsage;
    return 2;
  }

  if (profDir) {
    bool ok = true;
    genlog::prefill(o.net, count, [&](bool profile, const std::string& name, const std::string& bytes) {
      const std::string dir = profile ? profDir : hosokuDir;
      // prefill cannot be stopped midway, so after the first failure the remaining files are
      // skipped and only one error is printed. Names are converted to UTF-8 for the host, while
      // the contents stay Shift-JIS. The directories must already exist.
      if (ok) ok = writeFile(dir + "/" + zelk::platform::sjisToUtf8(name), bytes);
    });
    if (!ok) return 1;
    std::printf("%ld profiles in %s, %ld supplementary files in %s\n", count, profDir, count, hosokuDir);
    return 0;
  }

  // The generator is kept as an object, rather than calling generate(), because its counters are
  // read after run().
  genlog::Generator gen(o);
  const std::string log = gen.run();
  if (!writeFile(out, log)) return 1;
  std::printf("%s: %zu bytes, %ld section starts, %ld whole-file rewrites\n", out, log.size(),
              gen.sectionStarts(), gen.rewrites());
  return 0;
}
