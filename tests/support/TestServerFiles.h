#pragma once

#include <map>
#include <string>

#include "tests/support/PosTestClient.h"

namespace qel::test {

// The files a server's working directory needs, written the way a merchant would:
// the merchant configuration in its compact text form and the key-material file.

// The values of the demo configuration that tests vary.
struct DemoMerchantOptions {
  std::string category = "0";  // merchant category (retail "0", restaurant "1")
  bool use_password = false;   // client/server password rule
  std::string password = "";
  bool multiple_ids = false;  // several merchant ids
};

// A complete non-default configuration (version 3, 25 values) with the given options.
std::string DemoMerchantConfig(const DemoMerchantOptions& options = {});

// The configuration text with the values of some parameters (by index) replaced.
std::string WithParameters(const std::string& config, const std::map<unsigned, std::string>& values);

// Fresh random key material: the login part for the test client, and the whole file
// text (login texts and mask, card texts and masks) for the server.
struct KeyMaterialFile {
  PosKeyMaterial login;
  std::string text;
};
KeyMaterialFile RandomKeyMaterial();

// The ANSI X9.24-1 test base derivation key, hidden in FixedKeyMaterialText.
inline constexpr char kFixedCardBdk[] = "0123456789ABCDEFFEDCBA9876543210";
// Fixed key material (login texts of 'N' and 'M') whose card selections are 32 zeros
// (text P) and kFixedCardBdk (text Q), for tests that encrypt card data themselves.
std::string FixedKeyMaterialText();

}  // namespace qel::test
