#include <gtest/gtest.h>

#include "platform/PlatformErrors.h"
#include "platform/Rc4Key.h"
#include "tests/support/ClientCrypto.h"

namespace qel {
namespace {

using test::Bytes;

class Rc4KeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Rc4Key::LoadCipherProvider()); }
};

TEST_F(Rc4KeyTest, Md5DerivationKeysRc4WithTheDigest) {
  const Bytes phrase = test::ToBytes("JdqwPk2-1x9zz;LLm0qqR7_v8vvAAbdZ");
  Result<std::unique_ptr<Rc4Key>> derived = Rc4Key::DeriveFromMd5(phrase.data(), phrase.size());
  ASSERT_TRUE(derived.IsOk()) << derived.ErrorText();
  const std::unique_ptr<Rc4Key> key = derived.TakeValue();
  ASSERT_TRUE(key);
  Bytes data(16, 0xA5);
  std::size_t length = data.size();
  ASSERT_EQ(key->Crypt(data.data(), length, data.size()), 0u);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(data, test::Rc4(test::Md5(phrase), Bytes(16, 0xA5)));
}

TEST_F(Rc4KeyTest, EveryCallStartsTheKeystreamAfresh) {
  const Rc4Key key(Rc4Key::Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Bytes plain = test::ToBytes("same text twice");
  Bytes first = plain;
  Bytes second = plain;
  std::size_t length = plain.size();
  ASSERT_EQ(key.Crypt(first.data(), length, first.size()), 0u);
  ASSERT_EQ(key.Crypt(second.data(), length, second.size()), 0u);
  EXPECT_EQ(first, second);
  ASSERT_EQ(key.Crypt(first.data(), length, first.size()), 0u);
  EXPECT_EQ(first, plain);
}

TEST_F(Rc4KeyTest, AsksForMoreRoomWhenTheCapacityIsTooSmallAndAcceptsEmptyData) {
  const Rc4Key key(Rc4Key::Bytes{});
  Bytes data(16, 0x33);
  std::size_t length = 16;
  EXPECT_EQ(key.Crypt(data.data(), length, 8), win::kMoreData);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(data, Bytes(16, 0x33));
  length = 0;
  EXPECT_EQ(key.Crypt(data.data(), length, 0), 0u);
}

}  // namespace
}  // namespace qel
