#pragma once

#include <string>

#include "foundation/ParamSet.h"

namespace qel {

inline constexpr char kConfigurationNotSetText[] = "Configuration not Set! - Use Setup | Merchant Parameters";
inline constexpr char kConfigurationUnreadableText[] =
    "Problem reading Configuration File - Use Setup | Merchant Parameters";

// True when the merchant configuration in g_configStore was set (differs from the
// defaults, same version). Otherwise shows and logs why (shown unless in service mode)
// and returns false. On the thread that starts the interfaces.
[[nodiscard]] bool CheckConfiguration();
// The same check of the given version and table.
[[nodiscard]] bool CheckConfiguration(const std::string& version, const CParamSet& table);

}  // namespace qel
