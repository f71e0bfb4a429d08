#include "crypto/Dukpt.h"

#include <algorithm>
#include <bit>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/Des.h"
#include "platform/SecureWipe.h"

namespace qel {
namespace {

constexpr std::size_t kKsnHexLength = 20;
constexpr std::size_t kMaxDataHexLength = 200;
constexpr std::size_t kBaseKeySelectionLength = 32;

using Block = std::array<std::uint8_t, 8>;

// XORed into a key for the second half of each derivation step (and of the initial key).
constexpr std::array<std::uint8_t, 16> kKeyDerivationVariant = {0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0,
                                                                0xC0, 0xC0, 0xC0, 0xC0, 0, 0, 0, 0};
constexpr std::array<std::uint8_t, 16> kDataEncryptionVariant = {0, 0, 0, 0, 0, 0xFF, 0, 0,
                                                                 0, 0, 0, 0, 0, 0xFF, 0, 0};
constexpr Block kZeroChaining{};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes hex.size() / 2 bytes into out (which holds exactly that many); false when a
// character is not an upper-case hex digit or the sizes do not match.
bool DecodeHex(std::string_view hex, std::span<std::uint8_t> out) {
  if (hex.size() != out.size() * 2) return false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = HexDigitValue(hex[2 * i]);
    const int low = HexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  return true;
}

bool DecodeSelection(const std::string& text, const std::string& mask, DukptKey& key) {
  std::string selection = MaskSelect(text, mask);
  const bool ok = selection.size() == kBaseKeySelectionLength && DecodeHex(selection, key.bytes);
  SecureWipe(selection);
  return ok;
}

std::uint32_t CounterOf(const DukptKsn& ksn) {
  return (static_cast<std::uint32_t>(ksn[7]) << 16 | static_cast<std::uint32_t>(ksn[8]) << 8 | ksn[9]) &
         kDukptCounterMask;
}

// The KSN's rightmost 8 bytes with the counter field set to counter.
Block KsnRegister(const DukptKsn& ksn, std::uint32_t counter) {
  Block reg;
  std::copy(ksn.begin() + 2, ksn.end(), reg.begin());
  reg[5] = static_cast<std::uint8_t>((reg[5] & 0xE0) | ((counter >> 16) & 0x1F));
  reg[6] = static_cast<std::uint8_t>(counter >> 8);
  reg[7] = static_cast<std::uint8_t>(counter);
  return reg;
}

std::span<std::uint8_t, 8> LeftHalf(DukptKey& key) { return std::span(key.bytes).subspan<0, 8>(); }
std::span<std::uint8_t, 8> RightHalf(DukptKey& key) { return std::span(key.bytes).subspan<8, 8>(); }

// One half of the non-reversible key generation: DES under the key's left half of the
// register XORed with the key's right half, XORed with the right half again.
void NonReversibleHalf(DesKeySchedule& schedule, const DukptKey& key, const Block& reg,
                       std::span<std::uint8_t, 8> out) {
  const auto left = std::span(key.bytes).subspan<0, 8>();
  const auto right = std::span(key.bytes).subspan<8, 8>();
  std::copy(reg.begin(), reg.end(), out.begin());
  XorBytes(out, right);
  DesEncryptBlock(schedule, out, left);
  XorBytes(out, right);
}

// Replaces key with the key generated from it for the KSN register reg.
void NonReversibleKeyGen(DesKeySchedule& schedule, DukptKey& key, const Block& reg) {
  DukptKey variant;
  variant.bytes = key.bytes;
  XorBytes(variant.bytes, kKeyDerivationVariant);
  DukptKey result;
  NonReversibleHalf(schedule, key, reg, RightHalf(result));
  NonReversibleHalf(schedule, variant, reg, LeftHalf(result));
  key.bytes = result.bytes;
}

bool DecodeKsn(const std::string& ksnHex, DukptKsn& ksn) {
  return ksnHex.size() == kKsnHexLength && DecodeHex(ksnHex, ksn);
}

bool DecodeData(const std::string& dataHex, std::vector<std::uint8_t>& data) {
  if (dataHex.size() > kMaxDataHexLength || dataHex.size() % 2 != 0) return false;
  data.resize(dataHex.size() / 2);
  return DecodeHex(dataHex, data);
}

}  // namespace

DukptKey::~DukptKey() { SecureWipe(bytes.data(), bytes.size()); }

bool DukptBuildBaseKey(const CKeyMaterial& material, DukptKey& baseKey) {
  DukptKey p;
  DukptKey q;
  if (!DecodeSelection(material.cardTextP, material.cardMaskP, p) ||
      !DecodeSelection(material.cardTextQ, material.cardMaskQ, q)) {
    return false;
  }
  baseKey.bytes = p.bytes;
  XorBytes(baseKey.bytes, q.bytes);
  return true;
}

void DukptDeriveInitialKey(const DukptKsn& ksn, const DukptKey& baseKey, DukptKey& initialKey) {
  Block base;
  std::copy(ksn.begin(), ksn.begin() + 8, base.begin());
  base[7] &= 0xE0;
  DukptKey variant;
  variant.bytes = baseKey.bytes;
  XorBytes(variant.bytes, kKeyDerivationVariant);
  DesKeySchedule schedule;
  const auto left = LeftHalf(initialKey);
  const auto right = RightHalf(initialKey);
  std::copy(base.begin(), base.end(), left.begin());
  TdesEncryptBlock(schedule, left, baseKey.bytes);
  std::copy(base.begin(), base.end(), right.begin());
  TdesEncryptBlock(schedule, right, variant.bytes);
}

// The reader derives the key of counter C from the future key that it generated, for
// C's lowest one-bit, from the key of C without that bit; walking C's one-bits from the
// highest down therefore gives the same key in one generation per one-bit.
bool DukptDeriveTransactionKey(const DukptKey& initialKey, const DukptKsn& ksn, DukptKey& key) {
  const std::uint32_t counter = CounterOf(ksn);
  if (counter == 0 || std::popcount(counter) > kDukptMaxCounterOneBits) return false;
  DesKeySchedule schedule;
  key.bytes = initialKey.bytes;
  std::uint32_t prefix = 0;
  for (std::uint32_t bit = 1U << 20; bit != 0; bit >>= 1) {
    if ((counter & bit) == 0) continue;
    prefix |= bit;
    NonReversibleKeyGen(schedule, key, KsnRegister(ksn, prefix));
  }
  return true;
}

void DukptMakeDataEncryptionKey(DukptKey& key) {
  XorBytes(key.bytes, kDataEncryptionVariant);
  DukptKey variant;
  variant.bytes = key.bytes;
  DesKeySchedule schedule;
  TdesEncryptBlock(schedule, LeftHalf(key), variant.bytes);
  TdesEncryptBlock(schedule, RightHalf(key), variant.bytes);
}

bool DukptDecryptCardData(const CKeyMaterial& material, const std::string& dataHex, const std::string& ksnHex,
                          std::string& clearText, int& errorCode) {
  DukptKsn ksn{};
  if (!DecodeKsn(ksnHex, ksn)) {
    errorCode = kDukptBadKsn;
    return false;
  }
  std::vector<std::uint8_t> data;
  if (!DecodeData(dataHex, data)) {
    errorCode = kDukptBadData;
    return false;
  }
  DukptKey baseKey;
  if (!DukptBuildBaseKey(material, baseKey)) {
    errorCode = kDukptBadKsn;
    return false;
  }
  DukptKey initialKey;
  DukptDeriveInitialKey(ksn, baseKey, initialKey);
  DukptKey key;
  if (!DukptDeriveTransactionKey(initialKey, ksn, key)) {
    errorCode = kDukptBadKsn;
    return false;
  }
  DukptMakeDataEncryptionKey(key);
  TdesCbcDecrypt(data, key.bytes, kZeroChaining);
  clearText.assign(data.begin(), data.end());
  SecureWipe(data.data(), data.size());
  return true;
}

}  // namespace qel
