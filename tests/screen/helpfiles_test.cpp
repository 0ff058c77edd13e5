// The shipped help files: Shift-JIS text with CR LF line ends that fits the 80-column screen.
#include "platform/sjis.h"
#include "support/files.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpFilesTest, ShiftJisWithCrLfWithin80Columns) {
  for (const char* name : {"zelkhlp1.txt", "zelkhlp2.txt"}) {
    const std::string path = std::string(ZELK_SOURCE_DIR) + "/data/" + name;
    ASSERT_TRUE(std::filesystem::exists(path)) << name;
    const std::string bytes = zelk::testsupport::slurp(path);
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << name;
    size_t start = 0, lineNo = 1;
    while (start < bytes.size()) {
      size_t lf = bytes.find('\n', start);
      ASSERT_NE(lf, std::string::npos) << name << " line " << lineNo;
      ASSERT_GT(lf, start) << name << " line " << lineNo << ": lone LF";
      ASSERT_EQ(bytes[lf - 1], '\r') << name << " line " << lineNo << ": lone LF";
      std::string line = bytes.substr(start, lf - 1 - start);
      EXPECT_EQ(line.find('\r'), std::string::npos) << name << " line " << lineNo;
      // Every byte is one column, so the byte length is the width on the screen.
      EXPECT_LE(line.size(), 80u) << name << " line " << lineNo;
      std::string utf8 = zelk::platform::sjisToUtf8(line, zelk::platform::Unconvertible::Replace);
      EXPECT_EQ(utf8.find("\xEF\xBF\xBD"), std::string::npos) << name << " line " << lineNo;
      start = lf + 1;
      ++lineNo;
    }
  }
}

} // namespace
