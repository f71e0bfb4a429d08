/*
 * Implements single DES and two-key triple DES on 8-byte blocks, plus CBC decryption built on
 * them. A 64-word key schedule is rebuilt for every block call: the first 32 words hold the
 * subkeys in round order for encryption, the last 32 in reverse order for decryption. So one
 * DesKeySchedule can be reused across calls, and it wipes itself when destroyed. Each block is
 * read as a big-endian 64-bit value, put through the initial permutation, sixteen Feistel rounds
 * using compile-time tables that fold each S-box together with the round permutation, and then the
 * final permutation.
 */
#include "crypto/Des.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/SecureWipe.h"

namespace qel {
namespace {

// Bit positions below are counted from 1 at the most significant bit, as in FIPS 46-3.
constexpr std::array<std::uint8_t, 64> kInitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// The inverse of the initial permutation, applied to the block after the sixteenth round.
constexpr std::array<std::uint8_t, 64> kFinalPermutation = {
    40, 8,  48, 16, 56, 24, 64, 32, 39, 7,  47, 15, 55, 23, 63, 31, 38, 6,  46, 14, 54, 22,
    62, 30, 37, 5,  45, 13, 53, 21, 61, 29, 36, 4,  44, 12, 52, 20, 60, 28, 35, 3,  43, 11,
    51, 19, 59, 27, 34, 2,  42, 10, 50, 18, 58, 26, 33, 1,  41, 9,  49, 17, 57, 25};

// P, the 32-bit permutation applied after the S-boxes; it is used only at compile time, by
// BuildSpTables.
constexpr std::array<std::uint8_t, 32> kRoundPermutation = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                            26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                            3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Selects 56 of the 64 key bits, which DesBuildSchedules splits into the two 28-bit halves C and
// D.
constexpr std::array<std::uint8_t, 56> kPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 bits of the 56-bit rotated C:D value as each round's subkey.
constexpr std::array<std::uint8_t, 48> kPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The left rotation applied to both halves in each of the sixteen rounds, indexed by round.
constexpr std::array<std::uint8_t, 16> kKeyShifts = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Eight S-boxes, each holding four rows of sixteen 4-bit values stored row after row and indexed
// as row * 16 + column in BuildSpTables.
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Output bit i (from the top) of an N-bit result is input bit table[i] of an
// input_bits-wide value.
template <std::size_t N>
constexpr std::uint64_t Permute(std::uint64_t input, int input_bits,
                                const std::array<std::uint8_t, N>& table) {
  std::uint64_t output = 0;
  for (const std::uint8_t position : table) {
    // The output is built left to right, so the first table entry ends up highest. With input_bits
    // 64, an entry of 58 takes bit (input >> 6) & 1.
    output = (output << 1) | ((input >> (input_bits - position)) & 1U);
  }
  return output;
}

// kSpTables[i][v]: S-box i applied to the 6-bit value v, placed at its four output bits
// and passed through the round permutation P.
using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr SpTables BuildSpTables() {
  SpTables tables{};
  for (int box = 0; box < 8; ++box) {
    for (int value = 0; value < 64; ++value) {
      // The row is the outer two bits of the 6-bit value and the column the middle four: v = 33
      // (100001) gives row 3, column 0.
      const int row = ((value >> 4) & 2) | (value & 1);
      const int column = (value >> 1) & 0xF;
      const std::uint64_t nibble = kSBoxes[box][row * 16 + column];
      tables[box][value] =
          static_cast<std::uint32_t>(Permute(nibble << (28 - 4 * box), 32, kRoundPermutation));
    }
  }
  return tables;
}

// Built once at compile time, so RoundFunction needs only eight lookups per round.
constexpr SpTables kSpTables = BuildSpTables();

std::uint64_t LoadBlock(std::span<const std::uint8_t, 8> bytes) {
  std::uint64_t value = 0;
  // Big-endian: the bytes 01 02 ... 08 load as 0x0102030405060708.
  for (const std::uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

void StoreBlock(std::uint64_t value, DesBlock bytes) {
  // The inverse of LoadBlock: the lowest byte goes to bytes[7].
  for (int i = 7; i >= 0; --i) {
    bytes[i] = static_cast<std::uint8_t>(value);
    value >>= 8;
  }
}

// The cipher function f(R, K): expansion E as eight overlapping 6-bit windows of R, each
// mixed with its 6 subkey bits and looked up in the combined S/P table.
std::uint32_t RoundFunction(std::uint32_t right, std::uint32_t key_high, std::uint32_t key_low) {
  // Rebuilds the 48-bit subkey from its two 24-bit schedule words.
  const std::uint64_t subkey = (static_cast<std::uint64_t>(key_high) << 24) | key_low;
  std::uint32_t output = 0;
  for (int box = 0; box < 8; ++box) {
    // Rotating left by 4*box-1 brings the window to the top six bits. Box 0 rotates right by 1,
    // giving R bits 32 and 1..5; box 1 gives bits 4..9; box 7 gives bits 28..32 and 1. So
    // neighbouring windows share two bits, as the expansion requires.
    const std::uint32_t window = (std::rotl(right, 4 * box - 1) >> 26) & 0x3F;
    // Box 0 takes subkey bits 47..42 and box 7 takes bits 5..0.
    const std::uint32_t key_bits = static_cast<std::uint32_t>(subkey >> (42 - 6 * box)) & 0x3F;
    // P is a permutation, so different boxes set different bits and OR combines them without
    // overlap.
    output |= kSpTables[box][window ^ key_bits];
  }
  return output;
}

// Sixteen rounds with the 32 words of one direction of the schedule.
void TransformBlock(const std::uint32_t* round_keys, DesBlock block) {
  const std::uint64_t permuted = Permute(LoadBlock(block), 64, kInitialPermutation);
  std::uint32_t left = static_cast<std::uint32_t>(permuted >> 32);
  std::uint32_t right = static_cast<std::uint32_t>(permuted);
  for (int round = 0; round < 16; ++round) {
    // round_keys holds two words per round, so decryption only passes a pointer to the reversed
    // half of the schedule.
    const std::uint32_t next = left ^ RoundFunction(right, round_keys[2 * round], round_keys[2 * round + 1]);
    left = right;
    right = next;
  }
  // The halves are joined right first, which undoes the swap made by the last round.
  const std::uint64_t preoutput = (static_cast<std::uint64_t>(right) << 32) | left;
  StoreBlock(Permute(preoutput, 64, kFinalPermutation), block);
}

std::uint32_t Rotate28(std::uint32_t half, int count) {
  // The mask keeps the value to 28 bits: rotating 0x8000000 by 1 gives 1.
  return ((half << count) | (half >> (28 - count))) & 0x0FFFFFFF;
}

// Offset 0 gives key bytes 0..7 and offset 8 gives bytes 8..15.
DesKey KeyHalf(TdesKey key, std::size_t offset) { return DesKey(key.subspan(offset, 8)); }

}  // namespace

// Wipes the round keys when the schedule goes out of scope.
DesKeySchedule::~DesKeySchedule() { SecureWipe(words.data(), sizeof(words)); }

void DesBuildSchedules(DesKeySchedule& schedule, DesKey key) {
  // The 56 selected bits are split into C (the upper 28) and D (the lower 28).
  const std::uint64_t choice = Permute(LoadBlock(key), 64, kPermutedChoice1);
  std::uint32_t c = static_cast<std::uint32_t>(choice >> 28) & 0x0FFFFFFF;
  std::uint32_t d = static_cast<std::uint32_t>(choice) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    // Rotations accumulate, so round r's subkey uses the sum of the first r+1 shifts.
    c = Rotate28(c, kKeyShifts[round]);
    d = Rotate28(d, kKeyShifts[round]);
    const std::uint64_t subkey = Permute((static_cast<std::uint64_t>(c) << 28) | d, 56, kPermutedChoice2);
    const auto high = static_cast<std::uint32_t>(subkey >> 24);
    const auto low = static_cast<std::uint32_t>(subkey) & 0x00FFFFFF;
    schedule.words[2 * round] = high;
    schedule.words[2 * round + 1] = low;
    // Round r's subkey is also stored at slot 15 - r of the second half, so decryption runs the
    // same rounds with the subkeys reversed.
    schedule.words[32 + 2 * (15 - round)] = high;
    schedule.words[32 + 2 * (15 - round) + 1] = low;
  }
}

void DesEncryptBlock(DesKeySchedule& schedule, DesBlock block, DesKey key) {
  // The schedule is rebuilt on every call, because triple DES switches keys between its steps.
  DesBuildSchedules(schedule, key);
  TransformBlock(schedule.words.data(), block);
}

void DesDecryptBlock(DesKeySchedule& schedule, DesBlock block, DesKey key) {
  DesBuildSchedules(schedule, key);
  TransformBlock(schedule.words.data() + 32, block);
}

void TdesEncryptBlock(DesKeySchedule& schedule, DesBlock block, TdesKey key) {
  // Two-key EDE: encrypt with K1, decrypt with K2, encrypt with K1. TdesDecryptBlock undoes this
  // in reverse order.
  DesEncryptBlock(schedule, block, KeyHalf(key, 0));
  DesDecryptBlock(schedule, block, KeyHalf(key, 8));
  DesEncryptBlock(schedule, block, KeyHalf(key, 0));
}

void TdesDecryptBlock(DesKeySchedule& schedule, DesBlock block, TdesKey key) {
  DesDecryptBlock(schedule, block, KeyHalf(key, 0));
  DesEncryptBlock(schedule, block, KeyHalf(key, 8));
  DesDecryptBlock(schedule, block, KeyHalf(key, 0));
}

bool CbcDecrypt(DesKeySchedule& schedule, bool triple, std::span<std::uint8_t> data,
                std::span<const std::uint8_t> key, std::span<const std::uint8_t, 8> chaining) {
  // A key of the wrong size gives false before any data is touched.
  if (key.size() != (triple ? 16U : 8U)) return false;
  std::array<std::uint8_t, 8> previous;
  std::ranges::copy(chaining, previous.begin());
  // Only whole blocks are processed: with 20 bytes, the blocks at offsets 0 and 8 are decrypted
  // and the last 4 bytes stay as they were.
  for (std::size_t offset = 0; offset + 8 <= data.size(); offset += 8) {
    const DesBlock block(data.subspan(offset, 8));
    std::array<std::uint8_t, 8> ciphertext;
    // The ciphertext is saved before the in-place decryption overwrites it, because it becomes the
    // chaining value for the next block.
    std::ranges::copy(block, ciphertext.begin());
    if (triple) {
      TdesDecryptBlock(schedule, block, TdesKey(key.first(16)));
    } else {
      DesDecryptBlock(schedule, block, DesKey(key.first(8)));
    }
    // CBC gives plain block i = D(C_i) XOR C_(i-1), with chaining standing in for the block before
    // the first.
    XorBytes(block, previous);
    previous = ciphertext;
  }
  return true;
}

void TdesCbcDecrypt(std::span<std::uint8_t> data, TdesKey key, std::span<const std::uint8_t, 8> chaining) {
  DesKeySchedule schedule;
  (void)CbcDecrypt(schedule, true, data, key,
                   chaining);  // fails only on a key of the wrong size, which TdesKey cannot be
}

void XorBytes(std::span<std::uint8_t> destination, std::span<const std::uint8_t> source) {
  // The shorter span bounds the loop; any extra destination bytes stay unchanged.
  const std::size_t count = std::min(destination.size(), source.size());
  for (std::size_t i = 0; i < count; ++i) destination[i] ^= source[i];
}

}  // namespace qel
