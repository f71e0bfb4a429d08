#pragma once

#include <string>

#include "platform/Result.h"

namespace qel {

// The secret texts and selection masks from which the login pass phrases and the
// card-data base derivation key are built. Owns its texts and wipes them when
// destroyed or cleared. Not thread-safe on its own; the crypto service guards it.
//
// File form: one NAME=VALUE per line; the value is everything after the first '='
// up to the line end, nothing trimmed, except that one trailing '\r' (a CR LF file)
// is removed. Blank lines and lines starting with '#' are ignored. Every name below
// must appear exactly once; masks are texts of '0' (keep) and '1' (drop).
struct CKeyMaterial {
  std::string login_text_n;  // LOGIN_TEXT_N: 60 printable ASCII characters
  std::string login_text_m;  // LOGIN_TEXT_M: 60 printable ASCII characters
  std::string login_mask_l;  // LOGIN_MASK_L: 60 of '0'/'1', exactly 32 '0'
  std::string card_text_p;   // CARD_TEXT_P: 60 printable ASCII characters
  std::string card_mask_p;   // CARD_MASK_P: 60 of '0'/'1', exactly 32 '0'
  std::string card_text_q;   // CARD_TEXT_Q: 58 printable ASCII characters
  std::string card_mask_q;   // CARD_MASK_Q: 60 of '0'/'1', exactly 32 '0' among the first 58

  CKeyMaterial() = default;
  CKeyMaterial(const CKeyMaterial&) = delete;
  CKeyMaterial& operator=(const CKeyMaterial&) = delete;
  ~CKeyMaterial() { Clear(); }

  // Wipes and empties every text.
  void Clear();
  // Wipes and empties the login texts and mask only (used once at start-up).
  void ClearLoginMaterial();
};

// Parses key-material text into material (kept out of the result: it holds secrets and
// is not copied). On failure material is left empty and the error names the fault
// (never a value).
Status ParseKeyMaterial(const std::string& text, CKeyMaterial& material);

// Reads and parses the key-material file; refuses a missing file or one that group or
// others may access. The error text is a complete message for the log.
Status LoadKeyMaterial(const std::string& path, CKeyMaterial& material);

// Walks text from its first character and keeps, in order, each character whose mask
// entry at the same position is not '1'; the walk ends at the shorter of the two.
std::string MaskSelect(const std::string& text, const std::string& mask);

}  // namespace qel
