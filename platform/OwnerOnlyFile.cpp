#include "platform/OwnerOnlyFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/SecureWipe.h"
#include "platform/SystemErrorText.h"

namespace qel {
namespace {

constexpr off_t kMaxSize = 64 * 1024;

}  // namespace

Status ReadOwnerOnlyFile(const std::string& path, std::string& content) {
  SecureWipe(content);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return Status::Error("cannot open " + path + ": " + ErrnoText(error), error);
  }
  struct stat info {};
  Status status = Status::Ok();
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    status = Status::Error("cannot examine " + path + ": " + ErrnoText(error), error);
  } else if (!S_ISREG(info.st_mode)) {
    status = Status::Error(path + " is not a regular file");
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    status = Status::Error(path + " is accessible by group or others (mode " + mode +
                           "); it must be readable by its owner only (chmod 600)");
  } else if (info.st_size > kMaxSize) {
    status = Status::Error(path + " is too large");
  } else {
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 || content.size() + static_cast<std::size_t>(got) > static_cast<std::size_t>(kMaxSize)) {
        status = Status::Error("cannot read " + path, got < 0 ? errno : 0);
      }
      if (got <= 0 || !status.IsOk()) break;
      content.append(buffer, static_cast<std::size_t>(got));
    }
    SecureWipe(buffer, sizeof buffer);
    if (!status.IsOk()) SecureWipe(content);
  }
  ::close(fd);
  return status;
}

}  // namespace qel
