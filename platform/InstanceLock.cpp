/*
 * Takes a non-blocking exclusive flock on a per-name file, and keeps the open descriptor as the
 * lock until Release or destruction closes it.
 */
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/SystemErrorText.h"

namespace qel {

InstanceLock::~InstanceLock() { Release(); }

std::string InstanceLock::FileNameFor(const std::string& name) {
  std::string file_name;
  for (const char c : name) {
    // Example: "pay app/1" becomes "pay_app_1.lock"; separators are replaced, so the name cannot
    // reach another folder.
    const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_';
    file_name += kept ? c : '_';
  }
  return file_name + ".lock";
}

InstanceLock::Outcome InstanceLock::Acquire(const std::string& folder, const std::string& name) {
  Release();
  last_error_text_.clear();
  const std::string path = folder + "/" + FileNameFor(name);
  // O_NOFOLLOW makes a symbolic link at the path fail the open instead of locking its target.
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (descriptor < 0) {
    last_error_text_ = "cannot open the lock file " + path + ": " + ErrnoText(errno);
    return Outcome::kFailed;
  }
  struct stat info {};
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    last_error_text_ = "the lock file " + path + " is not a regular file";
    ::close(descriptor);
    return Outcome::kFailed;
  }
  int result;
  do {
    // flock locks belong to the open file, so even a second InstanceLock in this process, with its
    // own open, gets EWOULDBLOCK.
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int error = errno;
    ::close(descriptor);
    // Contention is not a fault, so it leaves the error text empty.
    if (error == EWOULDBLOCK) return Outcome::kHeldElsewhere;
    last_error_text_ = "cannot lock " + path + ": " + ErrnoText(error);
    return Outcome::kFailed;
  }
  descriptor_ = descriptor;
  return Outcome::kLocked;
}

void InstanceLock::Release() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);  // closing the only descriptor of the open file releases its lock
  descriptor_ = -1;
}

}  // namespace qel
