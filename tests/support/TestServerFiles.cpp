#include "tests/support/TestServerFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace qel::test {
namespace {

std::string RandomPrintable(std::mt19937& random, std::size_t length) {
  std::uniform_int_distribution<int> character('!', '~');
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(character(random));
  return text;
}

// 60 of '0'/'1' with exactly 32 '0' among the first `span` positions.
std::string RandomMask(std::mt19937& random, std::size_t span) {
  std::string mask(60, '1');
  std::vector<std::size_t> positions(span);
  for (std::size_t i = 0; i < span; ++i) positions[i] = i;
  std::shuffle(positions.begin(), positions.end(), random);
  for (std::size_t i = 0; i < 32; ++i) mask[positions[i]] = '0';
  return mask;
}

// A text of `length` printable characters whose characters under the mask's '0'
// positions are upper-case hex digits (the base derivation key halves).
std::string RandomCardText(std::mt19937& random, const std::string& mask, std::size_t length) {
  static const char hex[] = "0123456789ABCDEF";
  std::uniform_int_distribution<int> digit(0, 15);
  std::string text = RandomPrintable(random, length);
  for (std::size_t i = 0; i < length; ++i) {
    if (mask[i] == '0') text[i] = hex[digit(random)];
  }
  return text;
}

}  // namespace

std::string DemoMerchantConfig(bool use_password, const std::string& password) {
  return std::string("3;24;445566;4455667788;N;0;") + (use_password ? "Y" : "N") + ";" + password +
         ";N;Y;Y;N;N;0;1;;18005550199;5;2;0;Demo Partner;N;0;1;00;0;";
}

KeyMaterialFile RandomKeyMaterial() {
  std::random_device seed;
  std::mt19937 random(seed());
  KeyMaterialFile file;
  file.login.text_n = RandomPrintable(random, 60);
  file.login.text_m = RandomPrintable(random, 60);
  file.login.mask_l = RandomMask(random, 60);
  file.text = "# key material for a test server\n";
  file.text += "LOGIN_TEXT_N=" + file.login.text_n + "\n";
  file.text += "LOGIN_TEXT_M=" + file.login.text_m + "\n";
  file.text += "LOGIN_MASK_L=" + file.login.mask_l + "\n";
  const std::string mask_p = RandomMask(random, 60);
  const std::string mask_q = RandomMask(random, 58);
  file.text += "CARD_TEXT_P=" + RandomCardText(random, mask_p, 60) + "\n";
  file.text += "CARD_MASK_P=" + mask_p + "\n";
  file.text += "CARD_TEXT_Q=" + RandomCardText(random, mask_q, 58) + "\n";
  file.text += "CARD_MASK_Q=" + mask_q + "\n";
  return file;
}

bool WriteFileWithMode(const std::string& path, const std::string& text, unsigned mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool moded = fchmod(fd, mode) == 0;
  close(fd);
  return written && moded;
}

std::string MakeTempDirectory(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

void RemoveDirectory(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace qel::test
