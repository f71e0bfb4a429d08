/*
 * Builds the process's merchant settings from the configuration file. Load reads and parses the
 * file into a local copy and falls back to the defaults when that fails. It logs each problem and
 * only then swaps the result in under the lock. GetParamSettings hands out copies under the same
 * lock.
 */
#include "foundation/ConfigStore.h"

#include <utility>

#include "foundation/Logger.h"
#include "foundation/ParamIndex.h"
#include "platform/FileSystem.h"
#include "platform/SecureWipe.h"

namespace qel {

CConfigStore g_configStore("merchant.cfg");

CConfigStore::CConfigStore(std::string path) : path_(std::move(path)) {}

void CConfigStore::Load(CLogger* logger) {
  if (logger == nullptr) logger = GetLogger();
  CParamSettings loaded;
  std::string text;
  const Status read = ReadWholeFile(path_, text);
  const bool parsed = read.IsOk() && loaded.Parse(text);
  SecureWipe(text);  // it holds the password
  if (!parsed) loaded.SetDefaults();
  // The password is masked in every line from here on, these included.
  logger->SetSecret(loaded.GetParamSet().GetValue(ParamIndex::kClientServerPassword));
  if (read.IsOk() && !parsed) {
    Log(logger,
        "Merchant configuration file %s was refused (not a version %s configuration); the defaults are used",
        path_.c_str(), CParamSettings::kVersion);
  }
  // A file that exists but cannot be read is only reported, and a refused text is never written
  // back. The defaults are written only when no file is there, so a file that exists is never
  // overwritten here.
  if (!read.IsOk() && FileExists(path_)) {
    Log(logger, "Merchant configuration file %s cannot be read (%s); the defaults are used", path_.c_str(),
        read.ErrorText().c_str());
  } else if (!read.IsOk() && !WriteFileAtomically(path_, loaded.ToCompactString(), kFilePermissions).IsOk()) {
    Log(logger, "Merchant configuration file %s could not be written", path_.c_str());
  }
  for (const CParamSettings::RefusedValue& refused : loaded.GetRefusedValues()) {
    Log(logger, "Merchant configuration: the value of %s was refused (%s); its default is used",
        refused.key.c_str(), refused.reason.c_str());
  }
  if (loaded.IsClientPasswordUnusable()) {
    const CParamSet table = loaded.GetParamSet();
    const std::string& rule = table.FindRecord(ParamIndex::kUseClientServerPassword)->GetKey();
    // Tells a refused rule value apart from a rule set to Y whose password value was refused.
    if (loaded.WasRefused(ParamIndex::kUseClientServerPassword)) {
      Log(logger, "Every client login will be refused: the value of %s was refused", rule.c_str());
    } else {
      Log(logger, "Every client login will be refused: %s is Y, and the value of %s was refused", rule.c_str(),
          table.FindRecord(ParamIndex::kClientServerPassword)->GetKey().c_str());
    }
  }
  // The lock is held only for the swap, so the file work and logging above run without it.
  MutexLock lock(mutex_);
  settings_ = loaded;
}

CParamSettings CConfigStore::GetParamSettings() const {
  MutexLock lock(mutex_);
  return settings_;
}

}  // namespace qel
