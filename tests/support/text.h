// Test helpers for fixed-width text: blank padding, trailing blanks cut, and the 80-byte file
// entry of a board list.
#pragma once
#include <string>

namespace zelk::testsupport {

// The text cut or filled with blanks to n bytes.
inline std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

inline std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

// An 80-byte file entry: number 1-4, name 6-13, "." 14, extension 15-17, size 18-25, flag 30,
// uploader 31-38, comment from 40.
inline std::string entryLine(int number, const std::string& base, const std::string& ext, long size,
                             const std::string& uploader = "ABC00001", const std::string& comment = "a file",
                             char flag = ' ') {
  std::string num = std::to_string(number);
  std::string sz = std::to_string(size);
  std::string line = std::string(4 - num.size(), ' ') + num + " " + padded(base, 8) + "." + padded(ext, 3) +
                     std::string(8 - sz.size(), ' ') + sz + "    " + flag + padded(uploader, 8) + " " +
                     comment;
  return padded(line, 80);
}

} // namespace zelk::testsupport
