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

// Makes the folder (mode 0700) unless it exists, then checks that it is a directory;
// info describes it when it is one.
Status MakeFolder(const std::string& path, struct stat& info) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    return Status::Error("cannot make the lock folder " + path + ": " + ErrnoText(error), error);
  }
  if (::lstat(path.c_str(), &info) != 0) {
    const int error = errno;
    return Status::Error("cannot examine the lock folder " + path + ": " + ErrnoText(error), error);
  }
  if (!S_ISDIR(info.st_mode)) return Status::Error("the lock folder " + path + " is not a directory");
  return Status::Ok();
}

}  // namespace

Result<std::string> ResolveRuntimeFolder(const std::string& requested) {
  struct stat info {};
  if (!requested.empty()) {
    if (Status made = MakeFolder(requested, info); !made.IsOk()) return made;
    return requested;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return std::string(runtime);
  }
  const std::string path = "/tmp/qel-" + std::to_string(::geteuid());
  if (Status made = MakeFolder(path, info); !made.IsOk()) return made;
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return Status::Error("the lock folder " + path + " is not private to this user (owner " +
                         std::to_string(info.st_uid) + ", mode " + mode + ")");
  }
  return path;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace qel
