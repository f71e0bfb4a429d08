#pragma once

#include <string>
#include <string_view>

namespace qel {

// A file opened for appending: created with mode 0640 when missing, never truncated,
// every write going to the current end, and never reached through a symbolic link (a
// link at its name is a file that cannot be opened). Owns its descriptor and closes it
// on destruction. Used by one thread at a time.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  // False when the file cannot be opened (missing folder, a folder or a symbolic link of
  // that name, no rights).
  [[nodiscard]] bool Open(const std::string& path);
  // Opens path first and only then lets the open file go; on failure the open file stays
  // open. So a process out of descriptors never loses the one it has.
  [[nodiscard]] bool Reopen(const std::string& path);
  // Writes all of text; false when any of it could not be written.
  [[nodiscard]] bool Write(std::string_view text);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // True when path names the open file itself (it was not removed, renamed or replaced,
  // by a link to it either, since it was opened). Needs no descriptor of its own.
  bool IsStillAt(const std::string& path) const;

 private:
  int fd_ = -1;
};

}  // namespace qel
