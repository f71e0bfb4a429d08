/*
 * Wraps a POSIX descriptor opened for appending; Open closes any open file first, while Reopen
 * replaces the open file only once the new one has opened.
 */
#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qel {

AppendFile::~AppendFile() { Close(); }

namespace {

int OpenForAppend(const std::string& path) {
  int fd = -1;
  do {
    // O_CLOEXEC keeps the descriptor from child processes; an open interrupted by a signal is
    // tried again.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0640);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool AppendFile::Open(const std::string& path) {
  Close();
  fd_ = OpenForAppend(path);
  return fd_ >= 0;
}

bool AppendFile::Reopen(const std::string& path) {
  const int fd = OpenForAppend(path);
  if (fd < 0) return false;
  Close();
  fd_ = fd;
  return true;
}

bool AppendFile::Write(std::string_view text) {
  if (fd_ < 0) return false;
  while (!text.empty()) {
    const ssize_t written = ::write(fd_, text.data(), text.size());
    // An interrupted write is retried, and a short write goes on with the rest; a write of 0 bytes
    // or an error gives false.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool AppendFile::IsStillAt(const std::string& path) const {
  struct stat open_file {};
  struct stat named_file {};
  // lstat, not stat, is used so that a symbolic link at the name does not match the open file.
  if (fd_ < 0 || ::fstat(fd_, &open_file) != 0 || ::lstat(path.c_str(), &named_file) != 0) return false;
  return open_file.st_dev == named_file.st_dev && open_file.st_ino == named_file.st_ino;
}

void AppendFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace qel
