#pragma once

#include <string>

#include "foundation/Logger.h"
#include "foundation/ParamSettings.h"
#include "platform/Mutex.h"

namespace qel {

// Holds the process's current merchant settings, read once at start-up from the
// configuration file (its compact text form). Readers on any thread take copies
// through GetParamSettings; nothing they do to a copy reaches the store.
class CConfigStore {
 public:
  // The file is created with these permission bits: it holds the client/server password.
  static constexpr unsigned kFilePermissions = 0600;

  // path: the merchant configuration file. The settings are empty (version "3") until Load.
  explicit CConfigStore(std::string path);
  CConfigStore(const CConfigStore&) = delete;
  CConfigStore& operator=(const CConfigStore&) = delete;

  // Takes the file's settings; a missing or unreadable file (ReadWholeFile: it must be a
  // regular file within kMaxWholeFileSize), or a text that does not parse, gives the
  // defaults. When no file exists, the defaults are written there so the merchant has one
  // to edit. The logger (null: the process logger) gets the client/server password as its
  // secret, a line naming a file that exists but cannot be read and why, a line for a
  // refused text, one for each refused value (its parameter's name and why, never the
  // value), and one saying that every client login will be refused when the password rule
  // cannot be followed (CParamSettings::IsClientPasswordUnusable). Meant to run once,
  // before any reader starts.
  void Load(CLogger* logger = nullptr) EXCLUDES(mutex_);
  // A copy of the current settings, taken under the lock.
  CParamSettings GetParamSettings() const EXCLUDES(mutex_);

 private:
  const std::string path_;
  mutable Mutex mutex_;
  CParamSettings settings_ GUARDED_BY(mutex_);
};

// The merchant configuration of the process, kept in "merchant.cfg" in the working directory.
extern CConfigStore g_configStore;

}  // namespace qel
