#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/KeyContainer.h"
#include "platform/PlatformErrors.h"
#include "tests/support/ClientCrypto.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

using test::Bytes;

constexpr const char* kName = "Hwsud{S8632HG5-86Q0}/../x";

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// One container with a key pair, made once for the suite (RSA generation is slow).
class KeyContainerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test::TempDirectory("qel-crypto-");
    ASSERT_TRUE(Rc4Key::LoadCipherProvider());
    KeyContainer container(Store());
    ASSERT_EQ(container.Acquire(kName, KeyContainer::AcquireMode::kCreate), 0u);
    ASSERT_EQ(container.GenerateExchangeKey(), 0u);
  }
  static void TearDownTestSuite() { delete folder_; }
  static std::string Store() { return folder_->Path("keystore"); }

  void SetUp() override { ASSERT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kOpen), 0u); }

  // The private key as written in the container file, read by OpenSSL itself.
  test::PkeyPtr KeyFromFile() const {
    FILE* file = std::fopen(container_.ContainerPath(kName).c_str(), "r");
    EXPECT_NE(file, nullptr);
    EVP_PKEY* key = file ? PEM_read_PrivateKey(file, nullptr, nullptr, nullptr) : nullptr;
    if (file) std::fclose(file);
    return test::PkeyPtr(key);
  }

  std::unique_ptr<Rc4Key> Import(const Bytes& blob, std::uint32_t expected = 0) const {
    std::unique_ptr<Rc4Key> key;
    EXPECT_EQ(container_.ImportSessionKey(blob.data(), blob.size(), key), expected);
    EXPECT_EQ(key != nullptr, expected == 0);
    return key;
  }

  static Bytes Crypt(const Rc4Key& key, Bytes data) {
    std::size_t length = data.size();
    EXPECT_EQ(key.Crypt(data.data(), length, data.size()), 0u);
    return data;
  }

  static test::TempDirectory* folder_;
  KeyContainer container_{Store()};
};

test::TempDirectory* KeyContainerTest::folder_ = nullptr;

TEST_F(KeyContainerTest, KeepsThePairInAPrivateFileInsideThePrivateKeyStore) {
  const std::filesystem::path path = container_.ContainerPath(kName);
  EXPECT_EQ(path.parent_path(), std::filesystem::path(Store()));
  EXPECT_EQ(path.stem().string().find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(path.extension(), ".key");
  EXPECT_EQ(ModeOf(Store()), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(container_.GetExchangeKey(), 0u);
  EXPECT_EQ(EVP_PKEY_get_bits(KeyFromFile().get()), KeyContainer::kExchangeKeyBits);
}

TEST_F(KeyContainerTest, PublicKeyBlobHasTheProviderLayout) {
  Bytes blob;
  ASSERT_EQ(container_.ExportPublicKeyBlob(blob), 0u);
  ASSERT_EQ(blob.size(), 20u + 256u);
  EXPECT_EQ(Bytes(blob.begin(), blob.begin() + 12),
            (Bytes{0x06, 0x02, 0x00, 0x00, 0x00, 0xA4, 0x00, 0x00, 'R', 'S', 'A', '1'}));
  EXPECT_EQ(test::ReadLe32(blob, 12), 2048u);
  EXPECT_EQ(test::ReadLe32(blob, 16), 65537u);

  const test::PkeyPtr key = KeyFromFile();
  BIGNUM* n = nullptr;
  ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &n), 1);
  Bytes modulus(256);
  ASSERT_EQ(BN_bn2binpad(n, modulus.data(), 256), 256);
  BN_free(n);
  std::reverse(modulus.begin(), modulus.end());
  EXPECT_EQ(Bytes(blob.begin() + 20, blob.end()), modulus);
}

TEST_F(KeyContainerTest, ImportsAWrappedRc4KeyThatMatchesOpenSslRc4) {
  const Bytes session = test::FromHex("00112233445566778899AABBCCDDEEFF");
  const Bytes plain = test::ToBytes("TStream=Transaction\tTranType=Credit");
  const std::unique_ptr<Rc4Key> key = Import(test::WrapSessionKey(KeyFromFile().get(), session));
  ASSERT_TRUE(key);
  const Bytes encrypted = Crypt(*key, plain);
  EXPECT_EQ(encrypted, test::Rc4(session, plain));
  EXPECT_EQ(Crypt(*key, encrypted), plain);
}

TEST_F(KeyContainerTest, RejectsStructuralBlobFaults) {
  const Bytes good = test::WrapSessionKey(KeyFromFile().get(), Bytes(16, 0x42));
  const auto with = [&](std::size_t offset, std::uint8_t value) {
    Bytes blob = good;
    blob[offset] = value;
    return blob;
  };
  const struct {
    const char* fault;
    Bytes blob;
    std::uint32_t error;
  } cases[] = {
      {"empty", {}, nte::kBadLen},
      {"header only, short", Bytes(good.begin(), good.begin() + 11), nte::kBadLen},
      {"no ciphertext", Bytes(good.begin(), good.begin() + 12), nte::kBadLen},
      {"ciphertext one short", Bytes(good.begin(), good.end() - 1), nte::kBadLen},
      {"ciphertext one long",
       [&] {
         Bytes b = good;
         b.push_back(0);
         return b;
       }(),
       nte::kBadLen},
      {"blob type", with(0, 0x06), nte::kBadType},
      {"blob version", with(1, 0x03), nte::kBadType},
      {"reserved", with(2, 0x01), nte::kBadType},
      {"session algorithm DES", with(5, 0x66), nte::kBadAlgId},
      {"session algorithm high byte", with(6, 0x01), nte::kBadAlgId},
      {"wrapping algorithm signature", with(9, 0x24), nte::kBadAlgId},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    Import(c.blob, c.error);
  }
}

// A failed unwrap must look like a good import (no padding oracle): it gives a random
// key, and so garbage; the same holds for a well-padded key of the wrong length.
TEST_F(KeyContainerTest, UnwrapFailuresImportARandomKey) {
  const Bytes session(16, 0x5A);
  const Bytes plain = test::ToBytes("TStream=Transaction");
  const Bytes ciphertext = test::Rc4(session, plain);
  Bytes garbled = test::WrapSessionKey(KeyFromFile().get(), session);
  garbled[100] ^= 0x01;
  const Bytes wrong_length = test::WrapSessionKey(KeyFromFile().get(), Bytes(5, 0x5A));
  for (const Bytes& blob : {garbled, wrong_length}) {
    const std::unique_ptr<Rc4Key> first = Import(blob);
    const std::unique_ptr<Rc4Key> second = Import(blob);
    ASSERT_TRUE(first && second);
    EXPECT_NE(Crypt(*first, ciphertext), plain);
    EXPECT_NE(Crypt(*first, ciphertext), Crypt(*second, ciphertext));
  }
}

class KeyContainerLifecycleTest : public ::testing::Test {
 protected:
  test::TempDirectory folder_{"qel-crypto-"};
  KeyContainer container_{folder_.Path("keystore")};
};

TEST_F(KeyContainerLifecycleTest, AnswersThePlatformCodesThroughTheLifecycle) {
  EXPECT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kOpen), nte::kBadKeyset);
  EXPECT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kDelete), nte::kBadKeyset);
  ASSERT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kCreate), 0u);
  EXPECT_EQ(container_.GetExchangeKey(), nte::kNoKey);
  Bytes blob;
  EXPECT_EQ(container_.ExportPublicKeyBlob(blob), nte::kNoKey);
  EXPECT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kCreate), nte::kExists);
  EXPECT_FALSE(container_.IsOpen());
  ASSERT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kOpen), 0u);
  EXPECT_EQ(container_.GetExchangeKey(), nte::kNoKey);

  ASSERT_TRUE(
      test::WriteFileWithMode(container_.ContainerPath(kName), "-----BEGIN PRIVATE KEY-----\nAAAA\n", 0600));
  EXPECT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kOpen), nte::kBadKeyState);
  EXPECT_EQ(container_.Acquire(kName, KeyContainer::AcquireMode::kDelete), 0u);
  EXPECT_FALSE(std::filesystem::exists(container_.ContainerPath(kName)));
  EXPECT_FALSE(container_.IsOpen());
  EXPECT_EQ(container_.Acquire("", KeyContainer::AcquireMode::kCreate), nte::kBadKeyset);
}

}  // namespace
}  // namespace qel
