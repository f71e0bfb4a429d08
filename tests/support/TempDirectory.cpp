/*
 * Makes a uniquely named directory under the system temporary path and removes it recursively on
 * destruction; the helpers write test files with exact permission bits.
 */
#include "tests/support/TempDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace qel::test {

TempDirectory::TempDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp fills the six X's in place through data(); on failure path_ stays empty.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDirectory::~TempDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool WriteFileWithMode(const std::string& path, const std::string& text, unsigned mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // fchmod sets the bits exactly, since open's mode is cut by the umask and ignored for an
  // existing file.
  const bool moded = fchmod(fd, mode) == 0;
  close(fd);
  return written && moded;
}

bool MakeSparseFile(const std::string& path, std::uintmax_t size) {
  if (!WriteFileWithMode(path, "", 0600)) return false;
  std::error_code error;
  std::filesystem::resize_file(path, size, error);
  return !error;
}

}  // namespace qel::test
