#pragma once

#include <array>
#include <cstdint>
#include <span>

// DES (FIPS 46-3), two-key triple DES in EDE form (K1 = key bytes 0-7, K2 = bytes 8-15)
// and CBC decryption (FIPS 81), on raw bytes, in place. Used for card data encrypted by
// card readers. Every call builds its key schedule into the caller's DesKeySchedule and
// keeps no state of its own, so the functions are re-entrant: threads may call them at
// once as long as each uses its own schedule object. Parity bits of keys are ignored.
namespace qel {

// The 16 round subkeys of one 8-byte key: words 0-31 for encryption, 32-63 for
// decryption (two words of 24 bits per round). Wiped when destroyed.
class DesKeySchedule {
 public:
  DesKeySchedule() = default;
  DesKeySchedule(const DesKeySchedule&) = delete;
  DesKeySchedule& operator=(const DesKeySchedule&) = delete;
  ~DesKeySchedule();

  std::array<std::uint32_t, 64> words{};
};

using DesBlock = std::span<std::uint8_t, 8>;
using DesKey = std::span<const std::uint8_t, 8>;
using TdesKey = std::span<const std::uint8_t, 16>;

void DesBuildSchedules(DesKeySchedule& schedule, DesKey key);

// Each call rebuilds the schedule from the key, then transforms the block in place.
void DesEncryptBlock(DesKeySchedule& schedule, DesBlock block, DesKey key);
void DesDecryptBlock(DesKeySchedule& schedule, DesBlock block, DesKey key);
void TdesEncryptBlock(DesKeySchedule& schedule, DesBlock block, TdesKey key);
void TdesDecryptBlock(DesKeySchedule& schedule, DesBlock block, TdesKey key);

// CBC decryption in place of the whole 8-byte blocks of data (triple DES when triple is
// set, with a 16-byte key, single DES with an 8-byte key); bytes after the last whole
// block are left as they are. The chaining value is not changed. False, with the data
// untouched, when the key length does not fit the flag.
[[nodiscard]] bool CbcDecrypt(DesKeySchedule& schedule, bool triple, std::span<std::uint8_t> data,
                              std::span<const std::uint8_t> key, std::span<const std::uint8_t, 8> chaining);

// Triple-DES CBC decryption of data's whole blocks with a schedule of its own.
void TdesCbcDecrypt(std::span<std::uint8_t> data, TdesKey key, std::span<const std::uint8_t, 8> chaining);

// XORs source into destination, over the shorter of the two.
void XorBytes(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source);

}  // namespace qel
