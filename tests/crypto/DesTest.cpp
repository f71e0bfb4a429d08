/*
 * Checks single and two-key triple DES block ciphers and CBC decryption against published known
 * answers and against OpenSSL through the test helpers. Every cipher call gets a caller-owned
 * DesKeySchedule plus the key. Block and key views wrap the first 8 or 16 bytes of a byte vector.
 * CBC decryption must change only whole 8-byte blocks, refuse a key whose length contradicts its
 * flag, and leave the chaining bytes as given.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "crypto/Des.h"
#include "tests/crypto/OpenSslDes.h"

namespace qel {
namespace {

using test::Bytes;
using test::FromHex;
using test::OpenSslCrypt;
using test::ToHex;

// Each byte keeps the low eight bits of one draw; the fixed seeds make every run use the same keys
// and data.
Bytes RandomBytes(std::mt19937& rng, std::size_t count) {
  Bytes out(count);
  for (auto& byte : out) byte = static_cast<std::uint8_t>(rng());
  return out;
}

// Wraps the vector's bytes in place, so cipher calls on the view rewrite the vector; it must hold
// at least 8 bytes.
DesBlock BlockOf(Bytes& bytes) { return DesBlock(bytes.data(), 8); }
DesKey DesKeyOf(const Bytes& key) { return DesKey(key.data(), 8); }
// Expects 16 bytes; an 8-byte single-DES key is first doubled by test::TdesKeyOf, as the
// known-answer loop does.
TdesKey TdesKeyOf(const Bytes& key) { return TdesKey(key.data(), 16); }

// Single-DES known answers: the textbook example, the FIPS 81 ECB example and samples of
// the SP 800-20 variable-plaintext, variable-key and substitution-table tests.
TEST(DesTest, KnownAnswersEncryptAndDecrypt) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
      {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
      {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
  };
  DesKeySchedule schedule;
  for (const auto& c : cases) {
    const Bytes key = FromHex(c.key);
    Bytes block = FromHex(c.plain);
    DesEncryptBlock(schedule, BlockOf(block), DesKeyOf(key));
    EXPECT_EQ(ToHex(block), c.cipher) << c.key;
    DesDecryptBlock(schedule, BlockOf(block), DesKeyOf(key));
    EXPECT_EQ(ToHex(block), c.plain) << c.key;

    // Triple DES with two equal halves reduces to single DES.
    const Bytes doubled = test::TdesKeyOf(key);
    TdesEncryptBlock(schedule, BlockOf(block), TdesKeyOf(doubled));
    EXPECT_EQ(ToHex(block), c.cipher) << c.key;
    TdesDecryptBlock(schedule, BlockOf(block), TdesKeyOf(doubled));
    EXPECT_EQ(ToHex(block), c.plain) << c.key;
  }
}

// FIPS 81 CBC example: "Now is the time for all " under 0123456789ABCDEF.
TEST(DesTest, CbcDecryptFips81Example) {
  const Bytes key = FromHex("0123456789ABCDEF");
  const Bytes chaining = FromHex("1234567890ABCDEF");
  const Bytes cipher = FromHex("E5C7CDDE872BF27C43E934008C389C0F683788499A7C05F6");
  const std::string plain = "Now is the time for all ";

  DesKeySchedule schedule;
  Bytes data = cipher;
  ASSERT_TRUE(CbcDecrypt(schedule, false, data, key, DesKey(chaining.data(), 8)));
  EXPECT_EQ(std::string(data.begin(), data.end()), plain);

  data = cipher;
  TdesCbcDecrypt(data, TdesKeyOf(test::TdesKeyOf(key)), DesKey(chaining.data(), 8));
  EXPECT_EQ(std::string(data.begin(), data.end()), plain);
  // TdesCbcDecrypt must not write into the chaining buffer it was handed.
  EXPECT_EQ(ToHex(chaining), "1234567890ABCDEF");
}

TEST(DesTest, CbcDecryptRefusesAKeyThatDoesNotFitTheFlag) {
  const Bytes chaining(8, 0);
  const Bytes original(16, 0x5A);
  DesKeySchedule schedule;
  Bytes data = original;
  // The false flag works with an 8-byte key, but true with 8 bytes and false with 16 bytes are
  // both refused before any byte of data changes.
  EXPECT_FALSE(CbcDecrypt(schedule, true, data, Bytes(8, 1), DesKey(chaining.data(), 8)));
  EXPECT_FALSE(CbcDecrypt(schedule, false, data, Bytes(16, 1), DesKey(chaining.data(), 8)));
  EXPECT_EQ(data, original);
}

TEST(DesTest, RandomBlocksMatchOpenSsl) {
  std::mt19937 rng(81);
  DesKeySchedule schedule;
  for (int i = 0; i < 300; ++i) {
    const Bytes des_key = RandomBytes(rng, 8);
    const Bytes tdes_key = RandomBytes(rng, 16);
    const Bytes plain = RandomBytes(rng, 8);

    Bytes block = plain;
    DesEncryptBlock(schedule, BlockOf(block), DesKeyOf(des_key));
    ASSERT_EQ(block, OpenSslCrypt(true, des_key, plain)) << ToHex(des_key);
    DesDecryptBlock(schedule, BlockOf(block), DesKeyOf(des_key));
    ASSERT_EQ(block, plain);

    TdesEncryptBlock(schedule, BlockOf(block), TdesKeyOf(tdes_key));
    ASSERT_EQ(block, OpenSslCrypt(true, tdes_key, plain)) << ToHex(tdes_key);
    // The encryption left ciphertext in block, so it is reset. Decryption of plain is then
    // compared with OpenSSL's decryption instead of being checked only as a round trip.
    block = plain;
    TdesDecryptBlock(schedule, BlockOf(block), TdesKeyOf(tdes_key));
    ASSERT_EQ(block, OpenSslCrypt(false, tdes_key, plain)) << ToHex(tdes_key);
  }
}

// Whole blocks are decrypted as OpenSSL does; a partial tail (a whole buffer shorter
// than a block included) is left exactly as it came and nothing outside is touched.
TEST(DesTest, RandomCbcMatchesOpenSslAndLeavesTheTail) {
  std::mt19937 rng(67);
  // Lengths cover empty input, less than one block, exact multiples of 8, and multiples with 1 to
  // 7 extra bytes.
  for (std::size_t length : {0, 1, 5, 7, 8, 9, 16, 17, 20, 23, 100}) {
    for (int i = 0; i < 20; ++i) {
      const Bytes tdes_key = RandomBytes(rng, 16);
      const Bytes des_key = RandomBytes(rng, 8);
      const Bytes chaining = RandomBytes(rng, 8);
      const Bytes original = RandomBytes(rng, length);
      // Rounds down to whole blocks: 23 gives 16 plus a 7-byte tail. 5 gives 0, so OpenSSL returns
      // nothing and expected is the untouched original.
      const std::size_t whole = length / 8 * 8;
      const Bytes head(original.begin(), original.begin() + static_cast<long>(whole));
      const Bytes tail(original.begin() + static_cast<long>(whole), original.end());

      Bytes data = original;
      TdesCbcDecrypt(data, TdesKeyOf(tdes_key), DesKey(chaining.data(), 8));
      Bytes expected = OpenSslCrypt(false, tdes_key, head, chaining);
      expected.insert(expected.end(), tail.begin(), tail.end());
      ASSERT_EQ(data, expected) << length;

      data = original;
      DesKeySchedule schedule;
      ASSERT_TRUE(CbcDecrypt(schedule, false, data, des_key, DesKey(chaining.data(), 8)));
      expected = OpenSslCrypt(false, des_key, head, chaining);
      expected.insert(expected.end(), tail.begin(), tail.end());
      ASSERT_EQ(data, expected) << length;
    }
  }
}

// With an all-zero chaining value the first block is the plain block decryption.
TEST(DesTest, CbcFirstBlockWithZeroChainingIsTheBlockDecryption) {
  const Bytes key = FromHex("0123456789ABCDEFFEDCBA9876543210");
  const Bytes zero(8, 0);
  Bytes data = FromHex("A1B2C3D4E5F60718");
  Bytes block = data;
  DesKeySchedule schedule;
  TdesDecryptBlock(schedule, BlockOf(block), TdesKeyOf(key));
  // CBC XORs the first decrypted block with the chaining value, and XOR with zeros changes
  // nothing, so the result must equal the ECB block decryption.
  TdesCbcDecrypt(data, TdesKeyOf(key), DesKey(zero.data(), 8));
  EXPECT_EQ(data, block);
}

// Each thread owns its schedule, so concurrent ciphers never disturb each other.
TEST(DesTest, ThreadsWithTheirOwnSchedulesDoNotInterfere) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<Bytes> keys;
  std::vector<Bytes> expected;
  std::mt19937 rng(4);
  const Bytes plain = RandomBytes(rng, 8);
  for (int t = 0; t < kThreads; ++t) {
    keys.push_back(RandomBytes(rng, 16));
    // Expected results are made before any thread starts, so the threads only read keys, expected
    // and plain.
    expected.push_back(OpenSslCrypt(true, keys.back(), plain));
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread copies t and writes only its own mismatches element, so no two threads write the
    // same memory.
    threads.emplace_back([&, t] {
      DesKeySchedule schedule;
      for (int i = 0; i < kRounds; ++i) {
        Bytes block = plain;
        TdesEncryptBlock(schedule, BlockOf(block), TdesKeyOf(keys[t]));
        if (block != expected[t]) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace qel
