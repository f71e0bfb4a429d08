/*
 * Tests the parser and loader for the seven NAME=VALUE key-material entries, and the MaskSelect
 * helper. Valid values are constants with the required lengths and mask shapes. Render turns
 * name/value pairs into file text, and With swaps one value, so each refusal case differs from
 * valid input in one place. Refusals must name the fault, repeat none of the material and leave
 * the fields empty. Loading from disk also demands that group and others hold no permission bits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "crypto/KeyMaterial.h"
#include "tests/support/TempDirectory.h"

namespace qel {
namespace {

const std::string kTextN = "Velvet morning: 7 owls & 3 foxes = 10 guests; (quiet) [ok]!!";
const std::string kTextM = "  spaces lead, and trail  ~ printable only ~ 0123456789 ##  ";
// 28 zeros, 28 ones and four zeros: 60 characters with exactly 32 '0'.
const std::string kMaskL = std::string(28, '0') + std::string(28, '1') + "0000";
const std::string kTextP = "0123456789ABCDEF0123456789ABCDEF" + std::string(28, 'z');
const std::string kMaskP = std::string(32, '0') + std::string(28, '1');
// 10 + 32 + 16 gives 58 characters, the length the Q text must have.
const std::string kTextQ = std::string(10, 'q') + "FEDCBA9876543210FEDCBA9876543210" + std::string(16, 'q');
// 60 characters, 32 zeros among the first 58 and two more past the end of the 58-character text.
const std::string kMaskQ = std::string(10, '1') + std::string(32, '0') + std::string(16, '1') + "00";

struct Line {
  std::string name;
  std::string value;
};

std::vector<Line> ValidLines() {
  return {{"LOGIN_TEXT_N", kTextN}, {"LOGIN_TEXT_M", kTextM}, {"LOGIN_MASK_L", kMaskL},
          {"CARD_TEXT_P", kTextP},  {"CARD_MASK_P", kMaskP},  {"CARD_TEXT_Q", kTextQ},
          {"CARD_MASK_Q", kMaskQ}};
}

std::string Render(const std::vector<Line>& lines, const std::string& end = "\n") {
  std::string text;
  for (const Line& line : lines) text += line.name + "=" + line.value + end;
  return text;
}

std::vector<Line> With(const std::string& name, const std::string& value) {
  std::vector<Line> lines = ValidLines();
  for (Line& line : lines) {
    if (line.name == name) line.value = value;
  }
  return lines;
}

void ExpectValid(const CKeyMaterial& material) {
  EXPECT_EQ(material.login_text_n, kTextN);
  EXPECT_EQ(material.login_text_m, kTextM);
  EXPECT_EQ(material.login_mask_l, kMaskL);
  EXPECT_EQ(material.card_text_p, kTextP);
  EXPECT_EQ(material.card_mask_p, kMaskP);
  EXPECT_EQ(material.card_text_q, kTextQ);
  EXPECT_EQ(material.card_mask_q, kMaskQ);
}

TEST(KeyMaterialTest, ParsesValuesVerbatimWithCommentsBlankLinesAndCrLf) {
  for (const std::string end : {"\n", "\r\n"}) {
    // A comment line that looks like an entry, a blank line and a CRLF line end must all be
    // ignored.
    const std::string text = "# server key material\r\n\n#LOGIN_TEXT_N=ignored\n" + Render(ValidLines(), end);
    CKeyMaterial material;
    const Status parsed = ParseKeyMaterial(text, material);
    ASSERT_TRUE(parsed.IsOk()) << parsed.ErrorText();
    ExpectValid(material);
  }
  CKeyMaterial material;
  // Only the first '=' separates name from value, so the value keeps "a=b" followed by 57 '=' (60
  // characters).
  std::string text = Render(With("LOGIN_TEXT_M", "a=b" + std::string(57, '=')));
  text.pop_back();  // no line end after the last line
  const Status parsed = ParseKeyMaterial(text, material);
  ASSERT_TRUE(parsed.IsOk()) << parsed.ErrorText();
  EXPECT_EQ(material.login_text_m, "a=b" + std::string(57, '='));
}

TEST(KeyMaterialTest, RefusesMalformedMaterialWithoutShowingValues) {
  std::vector<Line> missing = ValidLines();
  missing.erase(missing.begin() + 5);
  std::vector<Line> twice = ValidLines();
  twice.push_back({"LOGIN_MASK_L", kMaskL});
  std::string q_zeros_past_58 = kMaskQ;
  // Turning one kept position into '1' leaves 31 zeros in the first 58. The appended "01" adds a
  // zero at position 58, restoring 32 in total, yet the mask is still refused.
  q_zeros_past_58[10] = '1';  // 31 zeros among the first 58, one more at position 58
  const struct {
    std::string text;
    const char* fault;
  } cases[] = {
      {"", "LOGIN_TEXT_N is missing"},
      {Render(missing), "CARD_TEXT_Q is missing"},
      {Render(twice), "LOGIN_MASK_L is given more than once"},
      {Render(ValidLines()) + "LOGIN_TEXT_X=1\n", "line 8 is not NAME=VALUE"},
      {"LOGIN_TEXT_N\n" + Render(ValidLines()), "line 1 is not NAME=VALUE"},
      {Render(ValidLines(), "\r\r\n"), "LOGIN_TEXT_N must be 60 printable ASCII characters"},
      {Render(With("LOGIN_TEXT_N", kTextN.substr(1))), "LOGIN_TEXT_N must be 60 printable"},
      {Render(With("LOGIN_TEXT_M", kTextM + " ")), "LOGIN_TEXT_M must be 60 printable"},
      {Render(With("LOGIN_TEXT_M", "\t" + kTextM.substr(1))), "LOGIN_TEXT_M must be 60 printable"},
      {Render(With("CARD_TEXT_Q", kTextQ + "qq")), "CARD_TEXT_Q must be 58 printable"},
      {Render(With("LOGIN_MASK_L", "1" + kMaskL.substr(1))),
       "LOGIN_MASK_L must be 60 characters '0' or '1' with exactly 32 '0'"},
      {Render(With("LOGIN_MASK_L", kMaskL + "1")), "LOGIN_MASK_L must be 60"},
      {Render(With("CARD_MASK_P", "2" + kMaskP.substr(1))), "CARD_MASK_P must be 60"},
      {Render(With("CARD_MASK_Q", q_zeros_past_58.substr(0, 58) + "01")),
       "CARD_MASK_Q must be 60 characters '0' or '1' with exactly 32 '0' among the first 58"},
      {Render(With("CARD_TEXT_P", "0123456789abcdef" + kTextP.substr(16))),
       "CARD_TEXT_P must keep 32 upper-case hex digits"},
      {Render(With("CARD_TEXT_Q", kTextQ.substr(0, 10) + "G" + kTextQ.substr(11))),
       "CARD_TEXT_Q must keep 32 upper-case hex digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    CKeyMaterial material;
    const Status parsed = ParseKeyMaterial(c.text, material);
    EXPECT_FALSE(parsed.IsOk());
    const std::string& error = parsed.ErrorText();
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    // Both strings are fragments of valid values (kTextN, kTextP), so finding either would mean
    // the message echoed material.
    EXPECT_EQ(error.find("Velvet"), std::string::npos) << error;
    EXPECT_EQ(error.find("0123456789"), std::string::npos) << error;
    // A failed parse must leave the output fields as they were, empty here.
    EXPECT_TRUE(material.login_text_n.empty() && material.card_text_p.empty());
  }
}

TEST(KeyMaterialTest, LoadsOnlyAFileThatItsOwnerAloneMayAccess) {
  test::TempDirectory folder{"qel-crypto-"};
  const std::string path = folder.Path("key-material.conf");
  CKeyMaterial material;
  Status loaded = LoadKeyMaterial(path, material);
  EXPECT_FALSE(loaded.IsOk());
  EXPECT_EQ(loaded.ErrorNumber(), ENOENT);
  std::string error = loaded.ErrorText();
  EXPECT_NE(error.find("Key material file " + path + " refused: cannot open"), std::string::npos) << error;

  // Each mode adds a single read or write bit for group or others to owner read-write; any one of
  // them must be refused.
  for (mode_t mode : {0640, 0604, 0620, 0602}) {
    ASSERT_TRUE(test::WriteFileWithMode(path, Render(ValidLines()), mode));
    loaded = LoadKeyMaterial(path, material);
    EXPECT_FALSE(loaded.IsOk()) << mode;
    error = loaded.ErrorText();
    EXPECT_NE(error.find("accessible by group or others"), std::string::npos) << error;
  }
  // With owner-only mode the parse error is reported after "refused:" and the file name.
  ASSERT_TRUE(test::WriteFileWithMode(path, Render(With("CARD_MASK_P", "")), 0600));
  loaded = LoadKeyMaterial(path, material);
  EXPECT_FALSE(loaded.IsOk());
  error = loaded.ErrorText();
  EXPECT_NE(error.find("refused: CARD_MASK_P must be 60"), std::string::npos) << error;

  // Owner read-only (0400) is enough to load.
  ASSERT_TRUE(test::WriteFileWithMode(path, Render(ValidLines()), 0400));
  loaded = LoadKeyMaterial(path, material);
  ASSERT_TRUE(loaded.IsOk()) << loaded.ErrorText();
  ExpectValid(material);
  // Only the three login fields are emptied; card fields stay for later use.
  material.ClearLoginMaterial();
  EXPECT_TRUE(material.login_text_n.empty() && material.login_text_m.empty() &&
              material.login_mask_l.empty());
  EXPECT_EQ(material.card_text_p, kTextP);
}

TEST(KeyMaterialTest, MaskSelectKeepsThePositionsThatAreNotOne) {
  // Positions 0, 2 and 5 hold '0', giving A, C and F.
  EXPECT_EQ(MaskSelect("ABCDEF", "010110"), "ACF");
  EXPECT_EQ(MaskSelect(kTextN, kMaskL), kTextN.substr(0, 28) + kTextN.substr(56));
  // The mask is longer than the text; its two zeros past the end select nothing.
  EXPECT_EQ(MaskSelect(kTextQ, kMaskQ), "FEDCBA9876543210FEDCBA9876543210");
  // Text beyond the end of the mask is dropped.
  EXPECT_EQ(MaskSelect("ABC", "1"), "");
}

}  // namespace
}  // namespace qel
