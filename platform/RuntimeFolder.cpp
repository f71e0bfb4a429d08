#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/SystemErrorText.h"

namespace qel {
namespace {

// Makes the folder (mode 0700) unless something exists there, then checks that it is a
// real directory (never a symbolic link) owned by this user and closed to everybody
// else: in a folder another user owns or may write to, that user could hold or replace
// the lock files and the query socket.
Status MakePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    return Status::Error("cannot make the lock folder " + path + ": " + ErrnoText(error), error);
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    const int error = errno;
    return Status::Error("cannot examine the lock folder " + path + ": " + ErrnoText(error), error);
  }
  if (S_ISLNK(info.st_mode)) return Status::Error("the lock folder " + path + " is a symbolic link");
  if (!S_ISDIR(info.st_mode)) return Status::Error("the lock folder " + path + " is not a directory");
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return Status::Error("the lock folder " + path + " is not private to this user (owner " +
                         std::to_string(info.st_uid) + ", mode " + mode + "): it must belong to user " +
                         std::to_string(::geteuid()) + " and be closed to everybody else (mode 0700)");
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> ResolveRuntimeFolder(const std::string& requested) {
  std::string path = requested;
  if (path.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    const bool runtime_exists = runtime != nullptr && runtime[0] == '/' && ::lstat(runtime, &info) == 0;
    path = runtime_exists ? std::string(runtime) : "/tmp/qel-" + std::to_string(::geteuid());
  }
  if (Status made = MakePrivateFolder(path); !made.IsOk()) return made;
  return path;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace qel
