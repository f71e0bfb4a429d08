/*
 * Checks a secret file's mode, caps it at 64 KiB and reads it through ReadRegularFile, which calls
 * RefuseGroupOrOthers with the file's permission bits.
 */
#include "platform/OwnerOnlyFile.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/FileSystem.h"

namespace qel {
namespace {

constexpr std::size_t kMaxSize = 64 * 1024;

// Any group or other bit fails the check; for example, mode 0644 is reported as "(mode 0644)".
Status RefuseGroupOrOthers(const std::string& path, unsigned permissions) {
  if ((permissions & (S_IRWXG | S_IRWXO)) == 0) return Status::Ok();
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", permissions & 07777);
  return Status::Error(path + " is accessible by group or others (mode " + mode +
                       "); it must be readable by its owner only (chmod 600)");
}

}  // namespace

Status ReadOwnerOnlyFile(const std::string& path, std::string& content) {
  return ReadRegularFile(path, kMaxSize, RefuseGroupOrOthers, content);
}

}  // namespace qel
