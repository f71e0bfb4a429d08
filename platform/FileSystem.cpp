#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/SecureWipe.h"
#include "platform/SystemErrorText.h"

namespace qel {
namespace {

// Writes all of content; 0, or the errno of the write that failed (EIO when one wrote nothing).
int WriteAll(int fd, const std::string& content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

Status ErrnoError(const std::string& what, int error) {
  return Status::Error(what + ": " + ErrnoText(error), error);
}

Status TooLarge(const std::string& path, std::size_t max_size) {
  return Status::Error(path + " is too large (over " + std::to_string(max_size / 1024) + " KiB)", EFBIG);
}

// Appends the rest of the open file to content, up to one byte past max_size in all: that
// byte tells a file that grew past the limit from one that ends there.
Status ReadAtMost(int fd, const std::string& path, std::size_t max_size, std::string& content) {
  char buffer[16384];
  Status status = Status::Ok();
  while (status.IsOk()) {
    const std::size_t room = max_size + 1 - content.size();
    const ssize_t got = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) status = ErrnoError("cannot read " + path, errno);
    if (got <= 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > max_size) status = TooLarge(path, max_size);
  }
  SecureWipe(buffer, sizeof buffer);
  return status;
}

}  // namespace

Status ReadRegularFile(const std::string& path, std::size_t max_size, PermissionCheck check,
                       std::string& content) {
  SecureWipe(content);
  // O_NONBLOCK: a FIFO or a device is opened at once, to be refused below; O_NOCTTY: a
  // terminal opened here never becomes the process's controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ErrnoError("cannot open " + path, errno);
  struct stat info {};
  Status status = Status::Ok();
  if (::fstat(fd, &info) != 0) {
    status = ErrnoError("cannot examine " + path, errno);
  } else if (!S_ISREG(info.st_mode)) {
    status = Status::Error(path + " is not a regular file", S_ISDIR(info.st_mode) ? EISDIR : 0);
  } else if (check != nullptr) {
    status = check(path, static_cast<unsigned>(info.st_mode & 07777));
  }
  if (status.IsOk() && static_cast<std::size_t>(info.st_size) > max_size) {
    status = TooLarge(path, max_size);
  }
  if (status.IsOk()) {
    content.reserve(static_cast<std::size_t>(info.st_size));
    status = ReadAtMost(fd, path, max_size, content);
  }
  ::close(fd);
  if (!status.IsOk()) SecureWipe(content);
  return status;
}

Status ReadWholeFile(const std::string& path, std::string& content) {
  return ReadRegularFile(path, kMaxWholeFileSize, nullptr, content);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

Status MakeFolder(const std::string& path, unsigned permissions) {
  const mode_t mode = static_cast<mode_t>(permissions) & 0777;
  const bool made = ::mkdir(path.c_str(), mode) == 0;
  if (!made && errno != EEXIST) return ErrnoError("cannot make the folder " + path, errno);
  // The mode is read and set through one descriptor, so it is the examined folder's; the
  // folder just made is never taken through a link put in its place.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (made ? O_NOFOLLOW : 0));
  if (fd < 0 && errno == ENOTDIR) return Status::Error(path + " is not a directory", ENOTDIR);
  if (fd < 0) return ErrnoError("cannot open the folder " + path, errno);
  struct stat info {};
  Status status = Status::Ok();
  if (::fstat(fd, &info) != 0) {
    status = ErrnoError("cannot examine " + path, errno);
  } else {
    // mkdir only ever narrows the mode by the umask: a folder just made gets the bits asked
    // for. The set-id and sticky bits stay as they are.
    const mode_t wanted = (info.st_mode & 07000) | (made ? mode : info.st_mode & mode);
    if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
      status = ErrnoError("cannot set the mode of " + path, errno);
    }
  }
  ::close(fd);
  return status;
}

Status WriteFileAtomically(const std::string& path, const std::string& content, unsigned permissions) {
  // mkstemp makes the file with mode 0600, so nobody else can open it before fchmod.
  std::string temp_path = path + ".XXXXXX";
  const int fd = ::mkostemp(temp_path.data(), O_CLOEXEC);
  if (fd < 0) return ErrnoError("cannot make a new file beside " + path, errno);
  Status status = Status::Ok();
  if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0) {
    status = ErrnoError("cannot set the mode of " + temp_path, errno);
  } else if (const int error = WriteAll(fd, content); error != 0) {
    status = ErrnoError("cannot write " + temp_path, error);
  } else if (::fsync(fd) != 0) {
    status = ErrnoError("cannot flush " + temp_path, errno);
  }
  if (::close(fd) != 0 && status.IsOk()) status = ErrnoError("cannot close " + temp_path, errno);
  if (status.IsOk() && ::rename(temp_path.c_str(), path.c_str()) != 0) {
    status = ErrnoError("cannot rename " + temp_path + " to " + path, errno);
  }
  if (!status.IsOk()) ::unlink(temp_path.c_str());
  return status;
}

}  // namespace qel
