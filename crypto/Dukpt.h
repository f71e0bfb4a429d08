#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "crypto/KeyMaterial.h"
#include "platform/Result.h"

// DUKPT (ANSI X9.24-1, double-length keys) for card data that an encrypting card reader
// sent: the base derivation key built from the key material, the initial key, the
// transaction key of a key serial number (KSN), its data-encryption variant, and the
// decryption of the card data. Every key lives in a caller's DukptKey or in locals of one
// call and is wiped before the call returns; nothing is kept between calls. The
// functions hold no state, so they are safe to call from several threads at once, each
// with its own arguments (the key material must not change during a call: the crypto
// service calls them under its lock).
namespace qel {

// Error numbers of DukptDecryptCardData.
inline constexpr int kDukptBadData = 100254;
inline constexpr int kDukptBadKsn = 100255;

// Counter bits of a KSN: the low 5 bits of byte 7 and bytes 8 and 9.
inline constexpr std::uint32_t kDukptCounterMask = 0x1FFFFF;
// A counter with more one-bits than this never comes from a conforming reader.
inline constexpr int kDukptMaxCounterOneBits = 10;

using DukptKsn = std::array<std::uint8_t, 10>;

// A double-length triple-DES key that wipes itself when destroyed. Not copyable, so
// that a key is never duplicated by accident.
struct DukptKey {
  DukptKey() = default;
  DukptKey(const DukptKey&) = delete;
  DukptKey& operator=(const DukptKey&) = delete;
  ~DukptKey();

  std::array<std::uint8_t, 16> bytes{};
};

// The base derivation key: the selections of text P by mask P and text Q by mask Q, each
// 32 upper-case hex digits, decoded and XORed. False when a selection is not of that form.
[[nodiscard]] bool DukptBuildBaseKey(const CKeyMaterial& material, DukptKey& base_key);

// The initial key (IPEK) of the KSN's key set under the base derivation key.
void DukptDeriveInitialKey(const DukptKsn& ksn, const DukptKey& base_key, DukptKey& initial_key);

// The transaction key of the KSN's counter, derived from the initial key along the
// counter's one-bits. False when the counter is 0 or has more than
// kDukptMaxCounterOneBits one-bits.
[[nodiscard]] bool DukptDeriveTransactionKey(const DukptKey& initial_key, const DukptKsn& ksn, DukptKey& key);

// Turns a transaction key, in place, into its data-encryption key (X9.24-1 2009).
void DukptMakeDataEncryptionKey(DukptKey& key);

// Decrypts card data: data_hex is at most 200 upper-case hex digits (an even number),
// ksn_hex exactly 20. The whole 8-byte blocks are triple-DES CBC decrypted (zero chaining
// value) under the data-encryption key of the KSN; bytes after the last whole block are
// returned as they came. Ok with clear_text set (any byte values; kept out of the result,
// so the caller alone holds it); an error numbered kDukptBadKsn or kDukptBadData, with
// clear_text untouched, when an input or the key material does not do.
Status DukptDecryptCardData(const CKeyMaterial& material, const std::string& data_hex,
                            const std::string& ksn_hex, std::string& clear_text);

}  // namespace qel
