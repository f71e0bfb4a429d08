/*
 * Decides whether the merchant configuration was set by comparing it with freshly made defaults.
 * The message shown on failure tells which case failed.
 */
#include "app/ConfigurationCheck.h"

#include "foundation/AppModes.h"
#include "foundation/ConfigStore.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ParamSettings.h"

namespace qel {

bool CheckConfiguration() {
  const CParamSettings current = g_configStore.GetParamSettings();
  return CheckConfiguration(current.GetVersion(), current.GetParamSet());
}

bool CheckConfiguration(const std::string& version, const CParamSet& table) {
  CParamSettings defaults;
  defaults.SetDefaults();
  const bool same_version = version == defaults.GetVersion();
  if (same_version && table.IsEqual(defaults.GetParamSet())) {
    ShowMessage(kConfigurationNotSetText, true, IsServiceMode());
    return false;
  }
  // A matching version with a different table passes; a different version fails whatever the table
  // holds.
  if (same_version) return true;
  ShowMessage(kConfigurationUnreadableText, true, IsServiceMode());
  return false;
}

}  // namespace qel
