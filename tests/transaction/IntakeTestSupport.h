#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "crypto/CryptoService.h"
#include "crypto/Dukpt.h"
#include "foundation/ConfigStore.h"
#include "foundation/Logger.h"
#include "tests/crypto/OpenSslDes.h"
#include "tests/support/RequestFrame.h"
#include "tests/support/TestServerFiles.h"
#include "transaction/Request.h"

// The server side of the request intake tests: merchant settings loaded from a file in
// a temporary folder, and the crypto service started on a key container and key material
// there, with a card-data base derivation key the tests know.
namespace qel::test {

// The ANSI X9.24-1 test base derivation key, hidden in the card key material below.
inline constexpr char kIntakeBdk[] = "0123456789ABCDEFFEDCBA9876543210";

// Key material whose card selections are 32 zeros (text P) and the test BDK (text Q).
inline std::string IntakeKeyMaterialText() {
  const std::string keep32drop28 = std::string(32, '0') + std::string(28, '1');
  return "LOGIN_TEXT_N=" + std::string(60, 'N') + "\n" + "LOGIN_TEXT_M=" + std::string(60, 'M') + "\n" +
         "LOGIN_MASK_L=" + keep32drop28 + "\n" + "CARD_TEXT_P=" + std::string(32, '0') + std::string(28, 'x') +
         "\n" + "CARD_MASK_P=" + keep32drop28 + "\n" + "CARD_TEXT_Q=" + kIntakeBdk + std::string(26, 'x') + "\n" +
         "CARD_MASK_Q=" + keep32drop28 + "\n";
}

// A complete merchant configuration with the given category and multiple-id switch.
inline std::string IntakeMerchantConfig(const std::string& category, bool multipleIds) {
  return "3;24;445566;4455667788;N;" + category + ";N;;N;Y;Y;N;N;0;1;;18005550199;5;2;0;Demo Partner;" +
         (multipleIds ? "Y" : "N") + ";0;1;00;0;";
}

// Writes the configuration into folder and makes it the process's merchant settings.
inline void LoadMerchantSettings(const std::string& folder, const std::string& category, bool multipleIds) {
  ASSERT_TRUE(WriteFileWithMode(folder + "/merchant.cfg", IntakeMerchantConfig(category, multipleIds), 0600));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  g_configStore.Load();
  std::filesystem::current_path(previous);
}

// The process's crypto service started in a temporary folder; stopped and removed at exit.
class IntakeServices {
 public:
  static IntakeServices& Get() {
    static IntakeServices services;
    return services;
  }
  ~IntakeServices() {
    g_cryptoService.Stop();
    logger_->Stop();
    RemoveDirectory(folder_);
  }
  const std::string& Folder() const { return folder_; }
  bool Started() const { return started_; }
  std::string PublicKeyText() const { return g_cryptoService.GetPublicKeyText(); }

 private:
  IntakeServices() : folder_(MakeTempDirectory("qel-intake-")) {
    logger_ = std::make_unique<CLogger>(LogOptions{folder_ + "/logs", {}});
    const std::string keyFile = folder_ + "/key-material.conf";
    started_ = WriteFileWithMode(keyFile, IntakeKeyMaterialText(), 0600);
    g_cryptoService.SetOptions({folder_ + "/keystore", keyFile, logger_.get()});
    started_ = started_ && g_cryptoService.Start();
  }

  std::string folder_;
  std::unique_ptr<CLogger> logger_;
  bool started_ = false;
};

// Card data as a card reader encrypts it: triple-DES CBC (zero chaining value) under the
// data key of the KSN, whole blocks only; the bytes after the last whole block stay clear.
inline std::string EncryptCardDataHex(const std::string& clear, const std::string& ksnHex) {
  CKeyMaterial material;
  std::string fault;
  EXPECT_TRUE(ParseKeyMaterial(IntakeKeyMaterialText(), material, fault)) << fault;
  DukptKey base;
  DukptKey initial;
  DukptKey key;
  DukptKsn ksn{};
  const Bytes ksnBytes = FromHex(ksnHex);
  std::copy(ksnBytes.begin(), ksnBytes.end(), ksn.begin());
  EXPECT_TRUE(DukptBuildBaseKey(material, base));
  DukptDeriveInitialKey(ksn, base, initial);
  EXPECT_TRUE(DukptDeriveTransactionKey(initial, ksn, key));
  DukptMakeDataEncryptionKey(key);
  const std::size_t whole = clear.size() / 8 * 8;
  Bytes data(clear.begin(), clear.begin() + static_cast<long>(whole));
  Bytes encrypted = whole == 0 ? Bytes() : OpenSslCrypt(true, Bytes(key.bytes.begin(), key.bytes.end()), data, Bytes(8, 0));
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
