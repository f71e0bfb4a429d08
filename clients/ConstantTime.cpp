/*
 * Compares two byte ranges by OR-ing the XOR of every byte pair over the whole size. It reads
 * through volatile pointers, so no access is skipped.
 */
#include "clients/ConstantTime.h"

namespace qel {

bool ConstantTimeEquals(const void* first, const void* second, std::size_t size) {
  const volatile unsigned char* a = static_cast<const volatile unsigned char*>(first);
  const volatile unsigned char* b = static_cast<const volatile unsigned char*>(second);
  unsigned char difference = 0;
  for (std::size_t i = 0; i < size; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace qel
