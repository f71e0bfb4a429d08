#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>

#include "crypto/Dukpt.h"
#include "tests/crypto/OpenSslDes.h"

namespace qel {
namespace {

using test::Bytes;
using test::FromHex;
using test::OpenSslCrypt;
using test::ToHex;

// The ANSI X9.24-1 (2009) test key set.
constexpr char kTestBdk[] = "0123456789ABCDEFFEDCBA9876543210";
constexpr char kTestKsnPrefix[] = "FFFF9876543210E";  // counter bits follow in 5 hex digits
constexpr char kTestIpek[] = "6AC292FAA1315B4D858AB3A3D7D5933A";

std::string TestKsnHex(std::uint32_t counter) {
  char digits[6];
  std::snprintf(digits, sizeof(digits), "%05X", counter);
  return std::string(kTestKsnPrefix) + digits;
}

DukptKsn TestKsn(std::uint32_t counter) {
  const Bytes bytes = FromHex(TestKsnHex(counter));
  DukptKsn ksn{};
  std::copy(bytes.begin(), bytes.end(), ksn.begin());
  return ksn;
}

std::string KeyHex(const DukptKey& key) { return ToHex(key.bytes.data(), key.bytes.size()); }

void SetKey(DukptKey& key, const std::string& hex) {
  const Bytes bytes = FromHex(hex);
  std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
}

Bytes Xor(Bytes a, const Bytes& b) {
  for (std::size_t i = 0; i < a.size(); ++i) a[i] ^= b[i];
  return a;
}

// Hides selection among filler characters at text_length positions: the mask keeps (with
// '0') 32 positions chosen by rng and drops the others; positions past the text are '0'.
void HideSelection(const std::string& selection, std::size_t text_length, std::mt19937& rng,
                   std::string& text, std::string& mask) {
  std::vector<std::size_t> positions(text_length);
  for (std::size_t i = 0; i < text_length; ++i) positions[i] = i;
  std::shuffle(positions.begin(), positions.end(), rng);
  positions.resize(selection.size());
  std::sort(positions.begin(), positions.end());
  text.assign(text_length, 'x');
  mask.assign(60, '0');
  std::fill(mask.begin(), mask.begin() + static_cast<long>(text_length), '1');
  for (std::size_t i = 0; i < selection.size(); ++i) {
    text[positions[i]] = selection[i];
    mask[positions[i]] = '0';
  }
}

// Key material whose base derivation key is bdk_hex.
void MakeMaterial(const std::string& bdk_hex, CKeyMaterial& material) {
  std::mt19937 rng(2009);
  const std::string selection_p = "9F3A55C01D7E26B48C0F11E2A7D35B60";
  const std::string selection_q = ToHex(Xor(FromHex(bdk_hex), FromHex(selection_p)));
  HideSelection(selection_p, 60, rng, material.card_text_p, material.card_mask_p);
  HideSelection(selection_q, 58, rng, material.card_text_q, material.card_mask_q);
}

// Non-reversible key generation as X9.24-1 states it, on OpenSSL's DES.
Bytes ReferenceKeyGen(const Bytes& key, const Bytes& reg) {
  const auto half = [&reg](const Bytes& k) {
    const Bytes left(k.begin(), k.begin() + 8);
    const Bytes right(k.begin() + 8, k.end());
    return Xor(OpenSslCrypt(true, left, Xor(reg, right)), right);
  };
  Bytes result = half(Xor(key, FromHex("C0C0C0C000000000C0C0C0C000000000")));
  const Bytes right = half(key);
  result.insert(result.end(), right.begin(), right.end());
  return result;
}

Bytes ReferenceRegister(std::uint32_t counter) {
  const DukptKsn ksn = TestKsn(counter);
  return Bytes(ksn.begin() + 2, ksn.end());
}

// A card reader's originator: 21 future key registers filled ahead of use, consumed in
// counter order, skipping counters with more than ten one-bits.
class ReferenceReader {
 public:
  explicit ReferenceReader(const Bytes& initial_key) {
    for (int bit = 20; bit >= 0; --bit) {
      future_[bit] = ReferenceKeyGen(initial_key, ReferenceRegister(1U << bit));
    }
  }

  std::uint32_t counter() const { return counter_; }

  // The key of counter(); then moves on to the next counter.
  Bytes TakeKey() {
    const int low = std::countr_zero(counter_);
    Bytes key = future_[low];
    if (std::popcount(counter_) < 10) {
      for (int bit = low - 1; bit >= 0; --bit) {
        future_[bit] = ReferenceKeyGen(key, ReferenceRegister(counter_ | (1U << bit)));
      }
      counter_ += 1;
    } else {
      counter_ += 1U << low;
    }
    future_[low].clear();
    return key;
  }

 private:
  std::array<Bytes, 21> future_;
  std::uint32_t counter_ = 1;
};

TEST(DukptTest, BaseKeyComesFromTheMaskedSelections) {
  CKeyMaterial material;
  MakeMaterial(kTestBdk, material);
  DukptKey bdk;
  ASSERT_TRUE(DukptBuildBaseKey(material, bdk));
  EXPECT_EQ(KeyHex(bdk), kTestBdk);

  // A selection that is not 32 upper-case hex digits builds no key.
  const std::size_t kept = material.card_mask_p.find('0');
  CKeyMaterial lower_case;
  MakeMaterial(kTestBdk, lower_case);
  lower_case.card_text_p[kept] = 'a';
  EXPECT_FALSE(DukptBuildBaseKey(lower_case, bdk));
  CKeyMaterial short_selection;
  MakeMaterial(kTestBdk, short_selection);
  short_selection.card_mask_p[kept] = '1';
  EXPECT_FALSE(DukptBuildBaseKey(short_selection, bdk));
}

TEST(DukptTest, X924InitialAndTransactionKeys) {
  DukptKey bdk;
  SetKey(bdk, kTestBdk);
  DukptKey ipek;
  DukptDeriveInitialKey(TestKsn(0), bdk, ipek);
  EXPECT_EQ(KeyHex(ipek), kTestIpek);
  DukptDeriveInitialKey(TestKsn(0x1FFFFF), bdk, ipek);
  EXPECT_EQ(KeyHex(ipek), kTestIpek) << "the counter takes no part in the initial key";

  struct Case {
    std::uint32_t counter;
    const char* key;
  };
  const Case cases[] = {
      {1, "042666B49184CFA368DE9628D0397BC9"},
      {2, "C46551CEF9FD24B0AA9AD834130D3BC7"},
      {3, "0DF3D9422ACA56E547676D07AD6BADFA"},
  };
  for (const auto& c : cases) {
    DukptKey key;
    ASSERT_TRUE(DukptDeriveTransactionKey(ipek, TestKsn(c.counter), key));
    EXPECT_EQ(KeyHex(key), c.key) << c.counter;
  }
}

// Every key a reader uses over its first counters (ten one-bits at 0x3FF, skipped counters
// after 0x7FE), and the first key of the highest counter bit, match the derivation.
TEST(DukptTest, TransactionKeysMatchAReadersOriginator) {
  DukptKey ipek;
  SetKey(ipek, kTestIpek);
  ReferenceReader reader(FromHex(kTestIpek));
  int compared = 0;
  while (reader.counter() <= 0x820) {
    const std::uint32_t counter = reader.counter();
    const Bytes expected = reader.TakeKey();
    DukptKey key;
    ASSERT_TRUE(DukptDeriveTransactionKey(ipek, TestKsn(counter), key)) << counter;
    ASSERT_EQ(KeyHex(key), ToHex(expected)) << counter;
    ++compared;
  }
  EXPECT_GT(compared, 2000);

  DukptKey key;
  ASSERT_TRUE(DukptDeriveTransactionKey(ipek, TestKsn(0x100000), key));
  EXPECT_EQ(KeyHex(key), ToHex(ReferenceKeyGen(FromHex(kTestIpek), ReferenceRegister(0x100000))));

  EXPECT_FALSE(DukptDeriveTransactionKey(ipek, TestKsn(0), key));
  EXPECT_FALSE(DukptDeriveTransactionKey(ipek, TestKsn(0x7FF), key)) << "eleven one-bits";
}

// The X9.24-1 (2009) data variant: 0xFF into bytes 5 and 13, then each half triple-DES
// encrypted under the variant key.
Bytes ReferenceDataKey(const std::string& transaction_key_hex) {
  const Bytes variant = Xor(FromHex(transaction_key_hex), FromHex("0000000000FF00000000000000FF0000"));
  Bytes key = OpenSslCrypt(true, variant, Bytes(variant.begin(), variant.begin() + 8));
  const Bytes right = OpenSslCrypt(true, variant, Bytes(variant.begin() + 8, variant.end()));
  key.insert(key.end(), right.begin(), right.end());
  return key;
}

TEST(DukptTest, DataEncryptionKeyIsTheDataVariant) {
  for (const char* transaction_key :
       {"042666B49184CFA368DE9628D0397BC9", "0DF3D9422ACA56E547676D07AD6BADFA"}) {
    DukptKey key;
    SetKey(key, transaction_key);
    DukptMakeDataEncryptionKey(key);
    EXPECT_EQ(KeyHex(key), ToHex(ReferenceDataKey(transaction_key)));
  }
}

class DukptDecryptTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeMaterial(kTestBdk, material_); }

  // Encrypts the whole blocks of clear under the data key of counter 1 (as a reader does,
  // with OpenSSL) and leaves a partial tail as it is; returns the hex of the result.
  static std::string ReaderEncrypt(const Bytes& clear) {
    const Bytes data_key = ReferenceDataKey("042666B49184CFA368DE9628D0397BC9");
    const auto tail = clear.begin() + static_cast<long>(clear.size() / 8 * 8);
    Bytes sent = OpenSslCrypt(true, data_key, Bytes(clear.begin(), tail), Bytes(8, 0));
    sent.insert(sent.end(), tail, clear.end());
    return ToHex(sent);
  }

  CKeyMaterial material_;
};

TEST_F(DukptDecryptTest, DecryptsWholeBlocksAndReturnsATailAsItCame) {
  std::mt19937 rng(102);
  const std::string track = "%B4111111111111111^TEST/CARD^2512101?;4111111111111111=2512101?";
  for (std::size_t size : {0, 4, 8, 20, 37, 64, 100}) {
    Bytes clear(size);
    for (std::size_t i = 0; i < size; ++i) {
      clear[i] = i < track.size() ? static_cast<std::uint8_t>(track[i]) : static_cast<std::uint8_t>(rng());
    }
    const std::string data_hex = ReaderEncrypt(clear);
    std::string clear_text = "previous";
    const Status decrypted = DukptDecryptCardData(material_, data_hex, TestKsnHex(1), clear_text);
    ASSERT_TRUE(decrypted.IsOk()) << size << ": " << decrypted.ErrorText();
    EXPECT_EQ(clear_text, std::string(clear.begin(), clear.end())) << size;
  }
}

TEST_F(DukptDecryptTest, BadInputsGiveTheirCodesAndLeaveTheClearTextAlone) {
  const std::string good_ksn = TestKsnHex(1);
  const std::string good_data = std::string(32, 'A');
  struct Case {
    std::string data;
    std::string ksn;
    int code;
  };
  const Case cases[] = {
      {good_data, "", kDukptBadKsn},
      {good_data, good_ksn.substr(0, 19), kDukptBadKsn},
      {good_data, good_ksn + "0", kDukptBadKsn},
      {good_data, good_ksn.substr(0, 18) + "0", kDukptBadKsn},
      {good_data, "ffff9876543210e00001", kDukptBadKsn},
      {good_data, "FFFF9876543210E0000G", kDukptBadKsn},
      {good_data, std::string("FFFF9876543210E0000") + '\0', kDukptBadKsn},
      {good_data, TestKsnHex(0), kDukptBadKsn},
      {good_data, TestKsnHex(0x7FF), kDukptBadKsn},
      {"ABC", "", kDukptBadKsn},  // the KSN is checked first
      {"ABC", good_ksn, kDukptBadData},
      {std::string(201, 'A'), good_ksn, kDukptBadData},
      {std::string(202, 'A'), good_ksn, kDukptBadData},
      {std::string(31, 'A') + "a", good_ksn, kDukptBadData},
      {std::string(31, 'A') + " ", good_ksn, kDukptBadData},
  };
  for (const auto& c : cases) {
    std::string clear_text = "previous";
    const Status refused = DukptDecryptCardData(material_, c.data, c.ksn, clear_text);
    EXPECT_FALSE(refused.IsOk()) << c.data << " / " << c.ksn;
    EXPECT_EQ(refused.ErrorNumber(), c.code) << c.data << " / " << c.ksn;
    EXPECT_EQ(clear_text, "previous");
  }

  std::string clear_text;
  EXPECT_TRUE(DukptDecryptCardData(material_, std::string(200, 'A'), good_ksn, clear_text).IsOk());
  EXPECT_EQ(clear_text.size(), 100U);

  // Base key material that is not hex fails without a key, and says so without the material.
  material_.card_text_q.assign(58, 'z');
  const Status no_key = DukptDecryptCardData(material_, good_data, good_ksn, clear_text);
  EXPECT_FALSE(no_key.IsOk());
  EXPECT_EQ(no_key.ErrorNumber(), kDukptBadKsn);
  EXPECT_EQ(no_key.ErrorText().find(material_.card_text_p), std::string::npos) << no_key.ErrorText();
}

// Whatever arrives, a call ends with a result and touches nothing outside its buffers
// (run under AddressSanitizer).
TEST_F(DukptDecryptTest, RandomShortInputsNeverCrash) {
  std::mt19937 rng(255);
  const std::string alphabet = std::string("0123456789ABCDEFabcfgxyz ;?=\xff") + '\0';
  const auto random_text = [&](std::size_t max_length) {
    std::string text(rng() % (max_length + 1), '0');
    for (auto& c : text) c = alphabet[rng() % alphabet.size()];
    return text;
  };
  int successes = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string ksn = (i % 2 == 0) ? random_text(24) : TestKsnHex(rng() % 0x200000);
    if (i % 5 == 0) ksn = ksn.substr(0, 20);
    const std::string data = (i % 3 == 0) ? random_text(210) : ToHex(Bytes(rng() % 101, 0x42));
    std::string clear_text;
    const Status decrypted = DukptDecryptCardData(material_, data, ksn, clear_text);
    if (decrypted.IsOk()) {
      ASSERT_EQ(clear_text.size(), data.size() / 2);
      ++successes;
    } else {
      ASSERT_TRUE(decrypted.ErrorNumber() == kDukptBadKsn || decrypted.ErrorNumber() == kDukptBadData)
          << decrypted.ErrorNumber();
    }
  }
  EXPECT_GT(successes, 0);
}

}  // namespace
}  // namespace qel
