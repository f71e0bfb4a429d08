#include "tests/support/ProcessServices.h"

#include <filesystem>

#include "crypto/CryptoService.h"
#include "foundation/ConfigStore.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {

bool StartCryptoService(const std::string& folder, const std::string& keyMaterialText, CLogger* logger) {
  const std::string keyFile = folder + "/key-material.conf";
  if (!WriteFileWithMode(keyFile, keyMaterialText, 0600)) return false;
  g_cryptoService.SetOptions({folder + "/keystore", keyFile, logger});
  return g_cryptoService.Start();
}

bool LoadMerchantConfig(const std::string& folder, const std::string& configText) {
  if (!WriteFileWithMode(folder + "/merchant.cfg", configText, 0600)) return false;
  // The store reads its file from the current directory.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  g_configStore.Load();
  std::filesystem::current_path(previous);
  return true;
}

}  // namespace qel::test
