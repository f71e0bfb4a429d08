#pragma once

#include <cstdint>
#include <string>

namespace qel::test {

// A fresh directory under the system's temporary directory, removed with everything in
// it when the object ends. Path() is empty when the directory could not be made. Owned
// by one test (or fixture); not for sharing between threads.
class TempDirectory {
 public:
  explicit TempDirectory(const std::string& prefix = "qel-test-");
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& Path() const { return path_; }
  // The path of name inside the directory.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Writes text to path (created or truncated) with exactly the given permission bits;
// false on failure.
[[nodiscard]] bool WriteFileWithMode(const std::string& path, const std::string& text, unsigned mode);

// Makes path (created or truncated, mode 0600) a file of size bytes, all zero, that takes no
// room on disk; false on failure.
[[nodiscard]] bool MakeSparseFile(const std::string& path, std::uintmax_t size);

}  // namespace qel::test
