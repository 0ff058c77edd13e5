// Member commands for tests: each call is counted under its name. A test derives from it to
// hand a command over to the real function or to draw something.
#pragma once
#include "startup/membercommands.h"

#include <map>
#include <string>

namespace zelk::test {

struct FakeCommands : MemberCommands {
  std::map<std::string, int> calls;
  int count(const std::string& name) const {
    auto it = calls.find(name);
    return it == calls.end() ? 0 : it->second;
  }

  bool cutLogs(Context&) override {
    ++calls["cutLogs"];
    return false;
  }
  void runDownloadCheck(Context&) override { ++calls["runDownloadCheck"]; }
  void showNewFiles(Context&) override { ++calls["showNewFiles"]; }
  void globalSearch(Context&, platform::File&) override { ++calls["globalSearch"]; }
  void globalSearchById(Context&, platform::File&) override { ++calls["globalSearchById"]; }
  void registerUpload(Context&, platform::File&, int) override { ++calls["registerUpload"]; }
  void writeOnBoard(Context&) override { ++calls["writeOnBoard"]; }
  void binaryMail(Context&) override { ++calls["binaryMail"]; }
  void quoteToBoard(Context&, const std::string&, const std::string&) override { ++calls["quoteToBoard"]; }
  void quoteMail(Context&, const std::string&, const std::string&, const std::function<void()>&) override {
    ++calls["quoteMail"];
  }
  bool repost(Context&, const std::string&, int, const std::string&) override {
    ++calls["repost"];
    return false;
  }
};

} // namespace zelk::test
