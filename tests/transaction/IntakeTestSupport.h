#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "crypto/CryptoService.h"
#include "crypto/Dukpt.h"
#include "foundation/Logger.h"
#include "tests/crypto/OpenSslDes.h"
#include "tests/support/ClientCrypto.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"
#include "transaction/Request.h"

// The server side of the request intake tests: merchant settings loaded from a file in
// a temporary folder, and the crypto service started on a key container and the fixed
// key material there, whose card-data base derivation key the tests know.
namespace qel::test {

// Makes a demo configuration with the given category and multiple-id switch the
// process's merchant settings (written into folder).
inline void LoadMerchantSettings(const std::string& folder, const std::string& category, bool multiple_ids) {
  ASSERT_TRUE(
      LoadMerchantConfig(folder, DemoMerchantConfig({.category = category, .multiple_ids = multiple_ids})));
}

// The process's crypto service started on FixedKeyMaterialText in a temporary folder;
// stopped and removed at exit.
class IntakeServices {
 public:
  static IntakeServices& Get() {
    static IntakeServices services;
    return services;
  }
  ~IntakeServices() {
    g_cryptoService.Stop();
    logger_->Stop();
  }
  bool Started() const { return started_; }
  std::string PublicKeyText() const { return g_cryptoService.GetPublicKeyText(); }

 private:
  IntakeServices() {
    logger_ = std::make_unique<CLogger>(LogOptions{folder_.Path("logs"), {}});
    started_ = StartCryptoService(folder_.Path(), FixedKeyMaterialText(), logger_.get());
  }

  TempDirectory folder_{"qel-intake-"};
  std::unique_ptr<CLogger> logger_;
  bool started_ = false;
};

// Card data as a card reader encrypts it: triple-DES CBC (zero chaining value) under the
// data key of the KSN, whole blocks only; the bytes after the last whole block stay clear.
inline std::string EncryptCardDataHex(const std::string& clear, const std::string& ksn_hex) {
  CKeyMaterial material;
  const Status parsed = ParseKeyMaterial(FixedKeyMaterialText(), material);
  EXPECT_TRUE(parsed.IsOk()) << parsed.ErrorText();
  DukptKey base;
  DukptKey initial;
  DukptKey key;
  DukptKsn ksn{};
  const Bytes ksn_bytes = FromHex(ksn_hex);
  std::copy(ksn_bytes.begin(), ksn_bytes.end(), ksn.begin());
  EXPECT_TRUE(DukptBuildBaseKey(material, base));
  DukptDeriveInitialKey(ksn, base, initial);
  EXPECT_TRUE(DukptDeriveTransactionKey(initial, ksn, key));
  DukptMakeDataEncryptionKey(key);
  const std::size_t whole = clear.size() / 8 * 8;
  Bytes data(clear.begin(), clear.begin() + static_cast<long>(whole));
  Bytes encrypted =
      whole == 0 ? Bytes() : OpenSslCrypt(true, Bytes(key.bytes.begin(), key.bytes.end()), data, Bytes(8, 0));
  encrypted.insert(encrypted.end(), clear.begin() + static_cast<long>(whole), clear.end());
  return ToHex(encrypted);
}

// A request whose clear body is given, as it stands after a successful decryption.
inline CRequest ParsedBody(const std::string& body) {
  CRequest request;
  request.m_RequestText = body;
  request.m_RequestMode = RequestMode::kEncrypted;
  request.Parse();
  return request;
}

}  // namespace qel::test
