#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qel {
namespace {

std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

// Makes the folder (mode 0700) unless it exists, then checks that it is a directory.
bool MakeFolder(const std::string& path, struct stat& info, std::string& error_text) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error_text = "cannot make the lock folder " + path + ": " + ErrnoText(errno);
    return false;
  }
  if (::lstat(path.c_str(), &info) != 0) {
    error_text = "cannot examine the lock folder " + path + ": " + ErrnoText(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    error_text = "the lock folder " + path + " is not a directory";
    return false;
  }
  return true;
}

}  // namespace

bool ResolveRuntimeFolder(const std::string& requested, std::string& folder, std::string& error_text) {
  struct stat info {};
  if (!requested.empty()) {
    if (!MakeFolder(requested, info, error_text)) return false;
    folder = requested;
    return true;
  }
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
      folder = runtime;
      return true;
    }
  }
  const std::string path = "/tmp/qel-" + std::to_string(::geteuid());
  if (!MakeFolder(path, info, error_text)) return false;
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    error_text = "the lock folder " + path + " is not private to this user (owner " +
                 std::to_string(info.st_uid) + ", mode " + mode + ")";
    return false;
  }
  folder = path;
  return true;
}

int CurrentProcessId() { return static_cast<int>(::getpid()); }

}  // namespace qel
