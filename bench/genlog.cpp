// Writes a synthetic captured log: genlog OUT.LOG [--seed N] [--kib N] [--net HEADER] [--boards N]
#include "genlog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
  genlog::Options o;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    auto value = [&](const char* name) -> const char* {
      if (std::strcmp(argv[i], name) != 0) return nullptr;
      if (i + 1 >= argc) {
        std::cerr << "genlog: " << name << " needs a value\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (const char* v = value("--seed")) o.seed = std::strtoull(v, nullptr, 10);
    else if (const char* v = value("--kib")) o.targetBytes = std::strtol(v, nullptr, 10) * 1024;
    else if (const char* v = value("--net")) o.net = v;
    else if (const char* v = value("--boards")) o.boards = std::atoi(v);
    else if (argv[i][0] == '-') {
      std::cerr << "genlog: unknown option " << argv[i] << "\n";
      return 2;
    } else out = argv[i];
  }
  if (out == nullptr || o.net.empty() || o.net.size() > 7 || o.boards < 1 || o.boards > 999) {
    std::cerr << "usage: genlog OUT.LOG [--seed N] [--kib N] [--net HEADER(1-7)] [--boards 1-999]\n";
    return 2;
  }
  const std::string log = genlog::generate(o);
  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  f.write(log.data(), static_cast<std::streamsize>(log.size()));
  f.close();
  if (!f) {
    std::cerr << "genlog: cannot write " << out << "\n";
    return 1;
  }
  std::printf("%s: %zu bytes\n", out, log.size());
  return 0;
}
