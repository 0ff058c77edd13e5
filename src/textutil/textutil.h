// Shift-JIS text, DOS path and file-pattern routines shared by both programs.
// Texts are std::string holding Shift-JIS bytes; string tables are std::vector<std::string>
// whose entry 0 exists but is unused (the routines work from entry 1). A routine that would
// write beyond a table's size throws FatalError.
#pragma once
#include "platform/sjis.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// The one error type outside the error convention: main restores the terminal, reports it
// and exits non-zero.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using StringTable = std::vector<std::string>;

// A UTF-8 literal of the source as the Shift-JIS text the program uses; throws FatalError on a
// character that Shift-JIS cannot hold.
std::string sjis(std::string_view utf8);

// ---- Character model -------------------------------------------------------------------
using platform::isLeadByte;
// Inline: every text routine asks it once per character.
// Byte length of the character starting at pos (1 or 2; 1 for a lone lead byte at the end).
inline size_t charLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  return isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}
// Finds needle in text character by character, so that a trail byte followed by a lead byte
// never counts as a match. Returns the byte offset or npos.
size_t findChar(std::string_view text, std::string_view needle, size_t from = 0);
bool containsChar(std::string_view text, std::string_view needle);
// The characters of a text, each one or two bytes.
std::vector<std::string_view> splitChars(std::string_view text);
// Number of characters.
size_t charCount(std::string_view text);
// At most maxBytes bytes, never cutting a double-byte character in half.
std::string cutBytes(std::string_view text, size_t maxBytes);
// Cut or blank-filled to exactly width bytes (a double-byte character that would cross the
// end is replaced by a blank).
std::string fitField(std::string_view text, size_t width);

std::string toUpperAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b); // ASCII letters only
// Trimming removes ASCII blanks and the double-byte blank 81h 40h.
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);
std::string trim(std::string_view text);
// Only ASCII blanks at the right (fixed-width fields).
std::string trimRightAscii(std::string_view text);

// Decimal number as the program writes it into texts: no leading blank.
std::string numberText(long n);
// Parses a signed decimal with leading blanks; false when there is none. end, when given,
// receives where the digits stopped (after the sign when no digit followed it; the text's
// size for a text of blanks).
bool parseNumber(std::string_view text, long& value, size_t* end = nullptr);

// ---- The shared one-routine modules ----------------------------------------------------
// Removes all ASCII blanks from name (stored back), splits at the first ".".
void S_FDEV(std::string& base, std::string& ext, std::string& name);
// Splits text at each character of delimiters, appending to entries 1..count (count = number
// of delimiters + 1; 0 for an empty text). FatalError when a field lies beyond the table.
void S_SEPARA(int& count, StringTable& table, std::string_view text, std::string_view delimiters);
// Index of the first entry first..last matching key (wholeMatch: equal, else contained
// byte-wise; ignoreCase: ASCII letters), or -1. An empty key with wholeMatch 0 finds nothing.
void S_FIND2(const StringTable& table, std::string_view key, int first, int last, int ignoreCase,
             int wholeMatch, int& result);
// text with every character equal to ch removed, character-wise.
std::string RemoveChar(std::string_view text, std::string_view ch);
// Upper-cases path (in place) and then mode 1: append "\" unless it ends in one; mode 2:
// append "\" unless it is empty, ends in "\" or is a bare drive ("A:"); mode 3: drop a trailing "\" unless
// exactly 3 bytes long (or a lone root "\"). "Ends in \" means the last character, so a kanji
// whose trail byte is 5Ch does not count; a trailing host "/" counts as a "\".
std::string S_EN(std::string& path, int mode);
std::string S_EN(const std::string& path, int mode); // on a copy
// directory = up to and including the last ":", "\" or "/" (character-wise); path = the rest.
void S_GETPAT(std::string& path, std::string& directory);
// Replaces entries 1..count by the names matching each (wildcards in the last component):
// directory part of the pattern + found name (ASCII upper-cased), in directory order; a
// pattern without any match comes back as itself. At most kMaxExpandedNames results: the
// rest is dropped and the result is true. table must hold count + 1 entries (FatalError).
constexpr size_t kMaxExpandedNames = 256;
bool ExpandPatterns(int& count, StringTable& table);

} // namespace zelk
