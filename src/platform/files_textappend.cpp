#include "platform/files_textappend.h"

#include "platform/txn.h"

namespace zelk::platform {

namespace {

// True when the file's last byte is not LF (an empty or missing file needs nothing). Inside a
// transaction the last byte as the run has made it counts, and an append stays an append.
bool lacksFinalLineEnd(std::string_view dosPath, long size, Transaction* txn) {
  if (txn) {
    std::string host;
    if (txn->resolve(dosPath, host) != kOk) return false;
    const int last = txn->lastByte(host);
    return last >= 0 && last != '\n';
  }
  if (size <= 0) return false;
  File last;
  std::string byte;
  if (last.open(dosPath, OpenMode::Random, 1) != 0 || last.readRecord(size, byte) != 0) return false;
  return byte != "\n";
}

} // namespace

DosError openTextForAppend(File& file, std::string_view dosPath, Transaction* txn) {
  if (int err = file.open(dosPath, OpenMode::Append, 0, txn); err != 0) return asDosError(err);
  if (!lacksFinalLineEnd(dosPath, file.size(), txn)) return kOk;
  if (int err = file.write("\r\n"); err != 0) {
    (void)file.close(); // the write's error is the one to report
    return asDosError(err);
  }
  return kOk;
}

DosError appendTextLines(std::string_view dosPath, const std::vector<std::string>& lines) {
  const bool existed = fileExists(dosPath);
  File file;
  if (int err = file.open(dosPath, OpenMode::Append); err != 0) return asDosError(err);
  // One write for the line end and every line, so that a failure leaves no half entry.
  std::string bytes = lacksFinalLineEnd(dosPath, file.size(), nullptr) ? "\r\n" : "";
  for (const std::string& line : lines) bytes += line + "\r\n";
  const int err = file.write(bytes);
  const int closeErr = file.close();
  // A file this call made and could not fill goes again: an empty one would look like the user's.
  if ((err != 0 || closeErr != 0) && !existed) (void)deleteFiles(dosPath); // its error is the first one
  return asDosError(err != 0 ? err : closeErr);
}

} // namespace zelk::platform
