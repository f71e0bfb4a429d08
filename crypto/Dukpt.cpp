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

bool DecodeKsn(const std::string& ksn_hex, DukptKsn& ksn) {
  return ksn_hex.size() == kKsnHexLength && DecodeHex(ksn_hex, ksn);
}

bool DecodeData(const std::string& data_hex, std::vector<std::uint8_t>& data) {
  if (data_hex.size() > kMaxDataHexLength || data_hex.size() % 2 != 0) return false;
  data.resize(data_hex.size() / 2);
  return DecodeHex(data_hex, data);
}

}  // namespace

DukptKey::~DukptKey() { SecureWipe(bytes.data(), bytes.size()); }

bool DukptBuildBaseKey(const CKeyMaterial& material, DukptKey& base_key) {
  DukptKey p;
  DukptKey q;
  if (!DecodeSelection(material.card_text_p, material.card_mask_p, p) ||
      !DecodeSelection(material.card_text_q, material.card_mask_q, q)) {
    return false;
  }
  base_key.bytes = p.bytes;
  XorBytes(base_key.bytes, q.bytes);
  return true;
}

void DukptDeriveInitialKey(const DukptKsn& ksn, const DukptKey& base_key, DukptKey& initial_key) {
  Block base;
  std::copy(ksn.begin(), ksn.begin() + 8, base.begin());
  base[7] &= 0xE0;
  DukptKey variant;
  variant.bytes = base_key.bytes;
  XorBytes(variant.bytes, kKeyDerivationVariant);
  DesKeySchedule schedule;
  const auto left = LeftHalf(initial_key);
  const auto right = RightHalf(initial_key);
  std::copy(base.begin(), base.end(), left.begin());
  TdesEncryptBlock(schedule, left, base_key.bytes);
  std::copy(base.begin(), base.end(), right.begin());
  TdesEncryptBlock(schedule, right, variant.bytes);
}

// The reader derives the key of counter C from the future key that it generated, for
// C's lowest one-bit, from the key of C without that bit; walking C's one-bits from the
// highest down therefore gives the same key in one generation per one-bit.
bool DukptDeriveTransactionKey(const DukptKey& initial_key, const DukptKsn& ksn, DukptKey& key) {
  const std::uint32_t counter = CounterOf(ksn);
  if (counter == 0 || std::popcount(counter) > kDukptMaxCounterOneBits) return false;
  DesKeySchedule schedule;
  key.bytes = initial_key.bytes;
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

Status DukptDecryptCardData(const CKeyMaterial& material, const std::string& data_hex,
                            const std::string& ksn_hex, std::string& clear_text) {
  DukptKsn ksn{};
  if (!DecodeKsn(ksn_hex, ksn)) return Status::Error("the KSN is not 20 upper-case hex digits", kDukptBadKsn);
  std::vector<std::uint8_t> data;
  if (!DecodeData(data_hex, data)) {
    return Status::Error("the card data is not an even number of at most 200 upper-case hex digits",
                         kDukptBadData);
  }
  DukptKey base_key;
  if (!DukptBuildBaseKey(material, base_key)) {
    return Status::Error("the key material gives no base derivation key", kDukptBadKsn);
  }
  DukptKey initial_key;
  DukptDeriveInitialKey(ksn, base_key, initial_key);
  DukptKey key;
  if (!DukptDeriveTransactionKey(initial_key, ksn, key)) {
    return Status::Error("the KSN's counter is not one a reader uses", kDukptBadKsn);
  }
  DukptMakeDataEncryptionKey(key);
  TdesCbcDecrypt(data, key.bytes, kZeroChaining);
  clear_text.assign(data.begin(), data.end());
  SecureWipe(data.data(), data.size());
  return Status::Ok();
}

}  // namespace qel
