#pragma once

#include <string>

#include "foundation/Logger.h"

namespace qel::test {

// The process-wide services that request handling runs against, set up in a folder of
// the test's own: g_cryptoService on a key store there, and g_configStore loaded from a
// merchant configuration written there. Both change process-wide state: call them from
// one thread while nothing else uses those services.

// Writes key_material_text (mode 0600) and starts g_cryptoService on folder/keystore;
// logger null means the process logger. False when the file or the start failed.
[[nodiscard]] bool StartCryptoService(const std::string& folder, const std::string& key_material_text,
                                      CLogger* logger = nullptr);

// Writes config_text as folder/merchant.cfg (mode 0600) and loads it into g_configStore;
// the current directory is back as it was afterwards. False when the file failed.
[[nodiscard]] bool LoadMerchantConfig(const std::string& folder, const std::string& config_text);

}  // namespace qel::test
