/*
 * Parses key-material text into a CKeyMaterial through the kEntries table, which ties each name to
 * a member pointer, a kind and a length. ParseKeyMaterial fills the members from the name/value
 * lines, then checks in order that every name was seen, that each value has its form, and that
 * each card selection is hex. It stops at the first fault and clears the material again.
 * LoadKeyMaterial reads an owner-only file, parses it and wipes the read buffer. MaskSelect is
 * also what the DUKPT code uses to pick the base-key halves.
 */
#include "crypto/KeyMaterial.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "foundation/NameValueLines.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/SecureWipe.h"

namespace qel {
namespace {

constexpr std::size_t kMaskLength = 60;
constexpr std::size_t kKeptCount = 32;

enum class Kind { kText, kMask };

struct Entry {
  const char* name;
  std::string CKeyMaterial::*member;
  Kind kind;
  std::size_t length;  // text length, or the mask entries that are used
};

constexpr Entry kEntries[] = {
    {"LOGIN_TEXT_N", &CKeyMaterial::login_text_n, Kind::kText, 60},
    {"LOGIN_TEXT_M", &CKeyMaterial::login_text_m, Kind::kText, 60},
    {"LOGIN_MASK_L", &CKeyMaterial::login_mask_l, Kind::kMask, 60},
    {"CARD_TEXT_P", &CKeyMaterial::card_text_p, Kind::kText, 60},
    {"CARD_MASK_P", &CKeyMaterial::card_mask_p, Kind::kMask, 60},
    {"CARD_TEXT_Q", &CKeyMaterial::card_text_q, Kind::kText, 58},
    {"CARD_MASK_Q", &CKeyMaterial::card_mask_q, Kind::kMask, 58},
};

bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The fault of one value, or empty when it is well formed.
std::string CheckValue(const Entry& entry, const std::string& value) {
  const std::string name = entry.name;
  if (entry.kind == Kind::kText) {
    if (value.size() != entry.length || !std::all_of(value.begin(), value.end(), IsPrintableAscii)) {
      return name + " must be " + std::to_string(entry.length) + " printable ASCII characters";
    }
    return {};
  }
  // Testing the size before counting matters: when the value is shorter than entry.length, begin()
  // + length would run past its end, but the short-circuit skips the count.
  const bool binary = value.size() == kMaskLength && value.find_first_not_of("01") == std::string::npos;
  if (!binary || std::count(value.begin(), value.begin() + static_cast<long>(entry.length), '0') !=
                     static_cast<long>(kKeptCount)) {
    std::string fault = name + " must be 60 characters '0' or '1' with exactly 32 '0'";
    // For CARD_MASK_Q the zeros are counted only in the first 58 places, since MaskSelect stops at
    // the 58-character text; 32 zeros there give a 32-character selection.
    if (entry.length != kMaskLength) fault += " among the first " + std::to_string(entry.length);
    return fault;
  }
  return {};
}

// The base derivation key halves are hex texts: each card selection must be one.
std::string CheckCardSelection(const std::string& text, const std::string& mask, const char* text_name) {
  std::string selection = MaskSelect(text, mask);
  // Passing CheckValue already fixes the selection at 32 characters, so only the digits remain to
  // be checked.
  const bool hex = std::all_of(selection.begin(), selection.end(), IsUpperHex);
  // The selection is part of a key, so it is wiped before the result is known to the caller.
  SecureWipe(selection);
  if (hex) return {};
  return std::string(text_name) + " must keep 32 upper-case hex digits under its mask";
}

}  // namespace

void CKeyMaterial::Clear() {
  ClearLoginMaterial();
  SecureWipe(card_text_p);
  SecureWipe(card_mask_p);
  SecureWipe(card_text_q);
  SecureWipe(card_mask_q);
}

void CKeyMaterial::ClearLoginMaterial() {
  SecureWipe(login_text_n);
  SecureWipe(login_text_m);
  SecureWipe(login_mask_l);
}

Status ParseKeyMaterial(const std::string& text, CKeyMaterial& material) {
  // Clearing first keeps values from an earlier parse from surviving when a name is absent from
  // this text.
  material.Clear();
  // The names follow kEntries order, so the index the callback gets picks the matching member.
  const char* names[std::size(kEntries)];
  for (std::size_t i = 0; i < std::size(kEntries); ++i) names[i] = kEntries[i].name;
  const Result<std::vector<bool>> seen =
      ParseNameValueLines(text, names, [&](std::size_t index, std::string_view value, int) {
        (material.*kEntries[index].member).assign(value);
        return std::string();
      });
  std::string fault = seen.ErrorText();
  // Presence is checked only when the lines parsed; the first missing name becomes the fault.
  for (std::size_t i = 0; i < std::size(kEntries) && seen.IsOk() && fault.empty(); ++i) {
    if (!seen.Value()[i]) fault = std::string(kEntries[i].name) + " is missing";
  }
  // Each check runs only while no fault is set, so the error names a single entry.
  for (std::size_t i = 0; i < std::size(kEntries) && fault.empty(); ++i) {
    fault = CheckValue(kEntries[i], material.*kEntries[i].member);
  }
  if (fault.empty()) fault = CheckCardSelection(material.card_text_p, material.card_mask_p, "CARD_TEXT_P");
  if (fault.empty()) fault = CheckCardSelection(material.card_text_q, material.card_mask_q, "CARD_TEXT_Q");
  if (fault.empty()) return Status::Ok();
  // Values were already assigned by the callback, so a failure must wipe them to leave material
  // empty.
  material.Clear();
  return Status::Error(fault);
}

Status LoadKeyMaterial(const std::string& path, CKeyMaterial& material) {
  material.Clear();
  std::string content;
  Status status = ReadOwnerOnlyFile(path, content);
  if (status.IsOk()) status = ParseKeyMaterial(content, material);
  // The raw file text holds every secret, so it is wiped whether reading and parsing succeeded or
  // not.
  SecureWipe(content);
  if (status.IsOk()) return status;
  return Status::Error("Key material file " + path + " refused: " + status.ErrorText(), status.ErrorNumber());
}

std::string MaskSelect(const std::string& text, const std::string& mask) {
  std::string selection;
  const std::size_t count = std::min(text.size(), mask.size());
  selection.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Example: text "abcd" with mask "0110" keeps the first and last characters, giving "ad".
    if (mask[i] != '1') selection += text[i];
  }
  return selection;
}

}  // namespace qel
