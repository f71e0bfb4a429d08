#pragma once

#include <string>

#include "tests/support/PosTestClient.h"

namespace qel::test {

// The files a server's working directory needs, written the way a merchant would:
// the merchant configuration in its compact text form and the key-material file.

// A complete non-default configuration (version 3, 25 values), with the client/server
// password rule on or off and the password given.
std::string DemoMerchantConfig(bool use_password = false, const std::string& password = "");

// Fresh random key material: the login part for the test client, and the whole file
// text (login texts and mask, card texts and masks) for the server.
struct KeyMaterialFile {
  PosKeyMaterial login;
  std::string text;
};
KeyMaterialFile RandomKeyMaterial();

// Writes text to path with the given permission bits; false on failure.
bool WriteFileWithMode(const std::string& path, const std::string& text, unsigned mode);

// A new empty directory under the system's temp directory.
std::string MakeTempDirectory(const std::string& prefix);
void RemoveDirectory(const std::string& path);

}  // namespace qel::test
