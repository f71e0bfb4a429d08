/*
 * Sets up the process-wide crypto and configuration services for a test from files written into
 * the test's own folder: the key material file feeds g_cryptoService, and the merchant
 * configuration is loaded into g_configStore from inside that folder.
 */
#include "tests/support/ProcessServices.h"

#include <filesystem>

#include "crypto/CryptoService.h"
#include "foundation/ConfigStore.h"
#include "tests/support/TempDirectory.h"

namespace qel::test {

bool StartCryptoService(const std::string& folder, const std::string& key_material_text, CLogger* logger) {
  const std::string key_file = folder + "/key-material.conf";
  if (!WriteFileWithMode(key_file, key_material_text, 0600)) return false;
  g_cryptoService.SetOptions({folder + "/keystore", key_file, logger});
  return g_cryptoService.Start();
}

bool LoadMerchantConfig(const std::string& folder, const std::string& config_text) {
  if (!WriteFileWithMode(folder + "/merchant.cfg", config_text, 0600)) return false;
  // The store reads its file from the current directory.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The directory is switched only around Load and restored at once; the result of Load is not
  // checked, so true means only that the file was written.
  std::filesystem::current_path(folder);
  g_configStore.Load();
  std::filesystem::current_path(previous);
  return true;
}

}  // namespace qel::test
