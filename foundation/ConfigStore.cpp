#include "foundation/ConfigStore.h"

#include <utility>

#include "foundation/Logger.h"
#include "platform/FileSystem.h"

namespace qel {

CConfigStore g_configStore("merchant.cfg");

CConfigStore::CConfigStore(std::string path) : path_(std::move(path)) {}

void CConfigStore::Load() {
  CParamSettings loaded;
  std::string text;
  const bool read = ReadWholeFile(path_, text).IsOk();
  if (!read || !loaded.Parse(text)) loaded.SetDefaults();
  if (!read && !FileExists(path_) &&
      !WriteFileAtomically(path_, loaded.ToCompactString(), kFilePermissions).IsOk()) {
    Log(GetLogger(), "Merchant configuration file %s could not be written", path_.c_str());
  }
  MutexLock lock(mutex_);
  settings_ = loaded;
}

CParamSettings CConfigStore::GetParamSettings() const {
  MutexLock lock(mutex_);
  return settings_;
}

}  // namespace qel
