/*
 * Builds the text of the files a test server reads: a demo merchant configuration of
 * ';'-terminated values, a helper that swaps chosen values in it, and key material, random from
 * one mt19937 seeded by random_device or fixed. RandomMask picks which positions count, and
 * RandomCardText puts hex digits at those positions of printable text.
 */
#include "tests/support/TestServerFiles.h"

#include <algorithm>
#include <random>
#include <vector>

namespace qel::test {
namespace {

std::string RandomPrintable(std::mt19937& random, std::size_t length) {
  // '!' through '~' is the printable ASCII range without space.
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
  // Shuffling the first span indexes and taking the first 32 picks 32 distinct positions, so span
  // must be at least 32; positions from span to 59 stay '1'.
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

std::string DemoMerchantConfig(const DemoMerchantOptions& options) {
  return "3;24;445566;4455667788;N;" + options.category + ";" + (options.use_password ? "Y" : "N") + ";" +
         options.password + ";N;Y;Y;N;N;0;1;;18005550199;5;2;0;Demo Partner;" +
         (options.multiple_ids ? "Y" : "N") + ";0;1;00;0;";
}

std::string WithParameters(const std::string& config, const std::map<unsigned, std::string>& values) {
  std::vector<std::string> tokens;  // the version, then the values
  std::size_t start = 0;
  // Only text ending in ';' becomes a token, so anything after the last ';' is dropped, and each
  // token is written back with its ';'.
  for (std::size_t end = config.find(';'); end != std::string::npos; end = config.find(';', start)) {
    tokens.push_back(config.substr(start, end - start));
    start = end + 1;
  }
  // Index 0 is the first value after the version, so index 4 replaces the category of
  // DemoMerchantConfig; at() throws std::out_of_range for an index past the last value.
  for (const auto& [index, value] : values) tokens.at(index + 1) = value;
  std::string text;
  for (const std::string& token : tokens) text += token + ';';
  return text;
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
  // Text Q is 58 characters, so its mask keeps all 32 zeros in the first 58 positions and
  // RandomCardText never reads the last two.
  const std::string mask_q = RandomMask(random, 58);
  file.text += "CARD_TEXT_P=" + RandomCardText(random, mask_p, 60) + "\n";
  file.text += "CARD_MASK_P=" + mask_p + "\n";
  file.text += "CARD_TEXT_Q=" + RandomCardText(random, mask_q, 58) + "\n";
  file.text += "CARD_MASK_Q=" + mask_q + "\n";
  return file;
}

std::string FixedKeyMaterialText() {
  // Each mask keeps the first 32 characters, so text P selects 32 '0' digits and text Q selects
  // kFixedCardBdk.
  const std::string keep32drop28 = std::string(32, '0') + std::string(28, '1');
  return "LOGIN_TEXT_N=" + std::string(60, 'N') + "\n" + "LOGIN_TEXT_M=" + std::string(60, 'M') + "\n" +
         "LOGIN_MASK_L=" + keep32drop28 + "\n" + "CARD_TEXT_P=" + std::string(32, '0') +
         std::string(28, 'x') + "\n" + "CARD_MASK_P=" + keep32drop28 + "\n" + "CARD_TEXT_Q=" + kFixedCardBdk +
         std::string(26, 'x') + "\n" + "CARD_MASK_Q=" + keep32drop28 + "\n";
}

}  // namespace qel::test
