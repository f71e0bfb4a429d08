#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "clients/ClientListener.h"
#include "crypto/CryptoService.h"
#include "tests/support/PollUntil.h"
#include "tests/support/PosTestClient.h"
#include "tests/support/ProcessServices.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestServerFiles.h"

// The server side of the client interface tests: a temporary working directory (the
// current directory while a suite runs, so the logger writes there), the process's
// crypto service on a key store and fresh key material there, the merchant settings
// loaded from a file there, and a listener on a free loopback port per test.
namespace qel::test {

class ClientServicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    original_dir_ = std::filesystem::current_path();
    work_dir_.emplace("qel-clients-");
    std::filesystem::current_path(work_dir_->Path());
    std::filesystem::create_directory("VELMORA_LOGS");
    const KeyMaterialFile material = RandomKeyMaterial();
    keys_ = material.login;
    ASSERT_TRUE(StartCryptoService(work_dir_->Path(), material.text));
  }
  static void TearDownTestSuite() {
    g_cryptoService.Stop();
    std::filesystem::current_path(original_dir_);
    work_dir_.reset();
  }

  void SetUp() override {
    LoadMerchantConfig(DemoMerchantConfig());
    listener_ = std::make_unique<CClientListener>();
    ASSERT_EQ(listener_->Start(0), 0);
  }

  // Writes the configuration text and makes it the process's merchant settings.
  static void LoadMerchantConfig(const std::string& text) {
    ASSERT_TRUE(test::LoadMerchantConfig(work_dir_->Path(), text));
  }

  std::unique_ptr<PosTestClient> Connect() {
    auto client = std::make_unique<PosTestClient>(keys_);
    EXPECT_TRUE(client->Connect(static_cast<std::uint16_t>(listener_->GetPort())));
    return client;
  }

  template <typename Predicate>
  static bool WaitUntil(Predicate predicate, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return PollUntil(predicate, timeout);  // the store and the listener's counters signal nobody
  }

  static inline std::string original_dir_;
  static inline std::optional<TempDirectory> work_dir_;
  static inline PosKeyMaterial keys_;
  std::unique_ptr<CClientListener> listener_;
};

}  // namespace qel::test
