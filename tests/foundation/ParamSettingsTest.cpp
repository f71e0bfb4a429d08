/*
 * Tests the parameter model: how each field type code validates a value and derives its default,
 * how a record keeps only valid values, and how CParamSettings parses semicolon-separated version
 * 3 text into a table. Parse starts from the defaults, takes values by position, drops refused
 * ones while listing each with its reason, and marks the client password rule unusable when it
 * cannot be followed. The tests also check table equality and assignment, compact text round trips
 * and the Dump format, which masks the password. Defaults and DefaultsWith build the expected
 * states from SetDefaults.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/ParamIndex.h"
#include "foundation/ParamSettings.h"

namespace qel {
namespace {

// The version, then one value for each index 0 to 24, each followed by ';'.
const char kDefaultCompact[] = "3;24;000000;0;N;0;N;;N;N;Y;N;N;0;1;;18005550199;3;0;0; ;N;0;1;00;0;";

CParamSettings Defaults() {
  CParamSettings settings;
  settings.SetDefaults();
  return settings;
}

TEST(FieldTypeTest, ValidatePerTypeAndLimits) {
  struct Case {
    const char* code;
    int min;
    int max;
    std::string value;
    bool valid;
  };
  const Case cases[] = {
      {"NS1", 1, 16, "0", true},
      {"NS1", 1, 16, "1234567890123456", true},
      {"NS1", 1, 16, "12345678901234567", false},
      {"NS1", 1, 16, "", false},
      {"NS1", 1, 16, "ABC", false},
      {"NS1", 1, 16, "12 3", false},
      {"NS1", 0, 3, "", true},
      {"NS1", 6, 6, "12345", false},
      {"YN1", 0, 0, "Y", true},
      {"YN1", 0, 0, "N", true},
      {"YN1", 0, 0, "y", false},
      {"YN1", 0, 0, "n", false},
      {"YN1", 0, 0, "", false},
      {"YN1", 0, 0, "YN", false},
      {"AN1", 2, 6, "a0Z9", true},
      {"AN1", 2, 6, "0", false},
      {"AN1", 2, 6, "0000000", false},
      {"AN1", 2, 6, "a-b", false},
      {"AN1", 2, 6, "a b", false},
      {"AN2", 0, 12, "", true},
      {"AN2", 0, 12, "pass word!~", true},
      {"AN2", 0, 12, "a\x7F", true},
      {"AN2", 0, 12, "a\x80", false},
      {"AN2", 0, 12, "\xC3\xA9", false},
      {"AN2", 0, 12, "a\tb", false},
      {"AN2", 0, 12, "a\x1F", false},
      {"AN2", 0, 12, std::string("a\0b", 3), false},
      {"AN2", 0, 12, "1234567890123", false},
      {"AN2", 1, 40, " ", true},
      {"AN2", 1, 40, "", false},
      {"INV", 0, 0, "", false},
      {"INV", 0, 0, "0", false},
      {"XX1", 0, 9, "0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CFieldType(c.code, c.min, c.max).Validate(c.value), c.valid)
        << c.code << " [" << c.min << "," << c.max << "] \"" << c.value << "\"";
  }
  // A default-constructed type is INV and refuses everything too.
  EXPECT_FALSE(CFieldType().Validate(""));
}

TEST(FieldTypeTest, SeparatorIsRefusedByEveryType) {
  for (const char* code : {"NS1", "YN1", "AN1", "AN2"}) {
    // ';' separates fields in the compact text, so every type refuses it.
    EXPECT_FALSE(CFieldType(code, 0, 300).Validate("a;b")) << code;
    EXPECT_FALSE(CFieldType(code, 0, 300).Validate(";")) << code;
  }
}

TEST(FieldTypeTest, DefaultValueAndLengthCheckedPerType) {
  struct Case {
    const char* code;
    int min;
    int max;
    const char* value;
    bool checked;
  };
  const Case cases[] = {
      {"NS1", 6, 6, "000000", true}, {"NS1", 1, 16, "0", true},  {"NS1", 0, 5, "0", true},
      {"NS1", -3, 5, "0", true},     {"AN1", 2, 6, "00", true},  {"AN1", 0, 6, "0", true},
      {"AN2", 0, 12, "", true},      {"AN2", 1, 300, "0", true}, {"AN2", 3, 9, "000", true},
      {"YN1", 0, 0, "N", false},     {"INV", 0, 0, "", false},   {"ns1", 4, 4, "", false},
  };
  for (const auto& c : cases) {
    const CFieldType type(c.code, c.min, c.max);
    EXPECT_EQ(type.DefaultValue(), c.value) << c.code << " " << c.min;
    EXPECT_EQ(type.IsLengthChecked(), c.checked) << c.code;
  }
  const CFieldType none;
  EXPECT_EQ(none.GetTypeCode(), "INV");
  EXPECT_EQ(none.GetMinLength(), 0);
  EXPECT_EQ(none.GetMaxLength(), 0);
}

TEST(ParamRecordTest, SetValueStoresOnlyValidValues) {
  // The third argument is the starting value.
  CParamRecord record(CFieldType("AN2", 0, 12), "ZELT CLIENT/SERVER PASSWORD", "");
  EXPECT_TRUE(record.SetValue("secret"));
  EXPECT_EQ(record.GetValue(), "secret");
  EXPECT_FALSE(record.SetValue("sec;ret"));
  EXPECT_FALSE(record.SetValue("1234567890123"));
  // A refused value leaves the earlier one in place.
  EXPECT_EQ(record.GetValue(), "secret");

  CParamRecord empty;
  EXPECT_EQ(empty.GetType().GetTypeCode(), "INV");
  // An empty record has type INV and so takes no value.
  EXPECT_FALSE(empty.SetValue(""));
  EXPECT_FALSE(empty.SetValue("x"));
}

TEST(ParamSettingsTest, NewSettingsAreEmptyWithVersion3) {
  const CParamSettings settings;
  EXPECT_EQ(settings.GetVersion(), "3");
  EXPECT_TRUE(settings.GetParamSet().IsEqual(CParamSet()));
  // With an empty table the compact text is just the version and its separator.
  EXPECT_EQ(settings.ToCompactString(), "3;");
}

TEST(ParamSettingsTest, DefaultsMatchTheParameterTable) {
  const CParamSettings settings = Defaults();
  EXPECT_EQ(settings.GetVersion(), "3");
  EXPECT_EQ(settings.ToCompactString(), kDefaultCompact);
  const CParamSet table = settings.GetParamSet();
  // The table holds every index from 0 up to and including kParamCount.
  for (unsigned index = 0; index <= ParamIndex::kParamCount; ++index) {
    ASSERT_NE(table.FindRecord(index), nullptr) << index;
  }
  EXPECT_EQ(table.FindRecord(ParamIndex::kParamCount + 1), nullptr);
  // A value asked for outside the table comes back empty.
  EXPECT_EQ(table.GetValue(25), "");
  EXPECT_EQ(table.GetValue(ParamIndex::kAuthorizationPhoneNumber), "18005550199");
  // The partner name default is a single space.
  EXPECT_EQ(table.GetValue(ParamIndex::kPartnerName), " ");

  const CParamRecord& lane_ids = *table.FindRecord(ParamIndex::kLaneIds);
  EXPECT_EQ(lane_ids.GetKey(), "LANE IDS");
  EXPECT_EQ(lane_ids.GetType(), CFieldType("AN2", 1, 300));
  // The key is matched exactly, including its "_20" suffix.
  EXPECT_EQ(table.FindRecord(ParamIndex::kUseMultipleMerchantIds)->GetKey(),
            "PARM USE MULTIPLE MERCHANT IDS_20");
}

TEST(ParamSettingsTest, ParseOfEmptyOrOtherVersionGivesDefaults) {
  // The version must be exactly "3", so "03" and "3 " are refused as well as a missing version.
  for (const char* text : {"", "4;24;123456;42;", ";24;", "03;24;", "3 ;24;"}) {
    CParamSettings settings;
    EXPECT_FALSE(settings.Parse(text)) << text;
    // A refused text leaves the defaults, not the empty table a new settings object starts with.
    EXPECT_EQ(settings.ToCompactString(), kDefaultCompact) << text;
    EXPECT_EQ(settings.GetVersion(), "3");
  }
}

// The version alone is accepted, and every field keeps its default.
TEST(ParamSettingsTest, ParseOfVersionAloneKeepsEveryDefault) {
  CParamSettings settings;
  EXPECT_TRUE(settings.Parse("3;"));
  EXPECT_TRUE(settings.GetParamSet().IsEqual(Defaults().GetParamSet()));
}

// The compact text of the defaults with the fields at some indexes replaced.
std::string DefaultsWith(const std::vector<std::pair<unsigned, std::string>>& fields) {
  // Each index takes its default unless an entry names it; with two entries for one index the
  // later wins.
  std::string text = "3;";
  for (unsigned index = 0; index <= ParamIndex::kParamCount; ++index) {
    std::string value = Defaults().GetParamSet().GetValue(index);
    for (const auto& [at, field] : fields) {
      if (at == index) value = field;
    }
    text += value + ";";
  }
  return text;
}

TEST(ParamSettingsTest, ParseDropsRefusedValuesOnly) {
  struct Case {
    unsigned index;
    const char* field;
    const char* expected;
  };
  const Case cases[] = {
      {ParamIndex::kMerchantId, "ABC", "0"},
      {ParamIndex::kMerchantId, "12345678901234567", "0"},
      {ParamIndex::kMerchantId, "1234567890123456", "1234567890123456"},
      {ParamIndex::kVerifySslCertificate, "y", "Y"},
      {ParamIndex::kVerifySslCertificate, "N", "N"},
      {ParamIndex::kPartnerName, "", " "},
      {ParamIndex::kPartnerName, "Corner Shop", "Corner Shop"},
      {ParamIndex::kClientServerPassword, "p\x80", ""},
      {ParamIndex::kLaneSpecial, "0", "00"},
  };
  for (const auto& c : cases) {
    const std::string text = DefaultsWith({{c.index, c.field}});
    CParamSettings settings;
    ASSERT_TRUE(settings.Parse(text)) << text;
    const CParamSet table = settings.GetParamSet();
    EXPECT_EQ(table.GetValue(c.index), c.expected) << c.index << " " << c.field;
    EXPECT_EQ(table.GetValue(ParamIndex::kLaneIds), "0");
  }
}

TEST(ParamSettingsTest, ParseListsEachRefusedValueWithTheReason) {
  struct Case {
    unsigned index;
    std::string field;
    const char* reason;
  };
  const Case cases[] = {
      {ParamIndex::kClientServerPassword, "Pw13chars0123", "longer than 12 characters"},
      {ParamIndex::kClientServerPassword, "p\x80", "holds a character that is not printable"},
      {ParamIndex::kMerchantId, "", "shorter than 1 character"},
      {ParamIndex::kMerchantId, "12a", "holds a character other than a digit"},
      {ParamIndex::kAcquirerBin, "12345", "shorter than 6 characters"},
      {ParamIndex::kVerifySslCertificate, "y", "neither Y nor N"},
      {ParamIndex::kLaneSpecial, "a-b", "holds a character other than a letter or a digit"},
  };
  for (const Case& c : cases) {
    CParamSettings settings;
    ASSERT_TRUE(settings.Parse(DefaultsWith({{c.index, c.field}})));
    ASSERT_EQ(settings.GetRefusedValues().size(), 1u) << c.field;
    const CParamSettings::RefusedValue& refused = settings.GetRefusedValues().front();
    EXPECT_EQ(refused.index, c.index) << c.field;
    EXPECT_EQ(refused.key, settings.GetParamSet().FindRecord(c.index)->GetKey()) << c.field;
    EXPECT_EQ(refused.reason, c.reason) << c.field;
  }
  CParamSettings short_text;
  // The last token needs no trailing ';', and fields missing from the end are not refused.
  ASSERT_TRUE(short_text.Parse("3;24;654321"));
  EXPECT_TRUE(short_text.GetRefusedValues().empty()) << "missing values are not refused";
  ASSERT_TRUE(short_text.Parse(DefaultsWith({{ParamIndex::kMerchantId, "x"}})));
  EXPECT_FALSE(short_text.GetRefusedValues().empty());
  // SetDefaults empties the list of refused values.
  short_text.SetDefaults();
  EXPECT_TRUE(short_text.GetRefusedValues().empty());
}

TEST(ParamSettingsTest, ARefusedRuleOrARefusedPasswordUnderTheRuleMakesTheRuleUnusable) {
  struct Case {
    const char* rule;
    const char* password;
    bool unusable;
  };
  const Case cases[] = {
      {"Y", "Pw13chars0123", true},
      {"Y", "Pw12chars012", false},
      {"Y", "", false},
      {"N", "Pw13chars0123", false},
      // A rule that was refused takes its default "N" but cannot be followed either way.
      {"y", "Pw2Secret", true},
      {"YY", "Pw2Secret", true},
      {"1", "Pw2Secret", true},
      {"", "Pw2Secret", true},
      {"", "", true},
  };
  for (const Case& c : cases) {
    CParamSettings settings;
    ASSERT_TRUE(settings.Parse(DefaultsWith(
        {{ParamIndex::kUseClientServerPassword, c.rule}, {ParamIndex::kClientServerPassword, c.password}})));
    EXPECT_EQ(settings.IsClientPasswordUnusable(), c.unusable) << c.rule << " " << c.password;
    // The stored rule is "Y" only when "Y" was given; "N" or a refused rule leaves "N".
    EXPECT_EQ(settings.GetParamSet().GetValue(ParamIndex::kUseClientServerPassword),
              std::string(c.rule) == "Y" ? "Y" : "N");
  }
  CParamSettings short_text;  // the rule is missing, not refused: its default "N" holds
  ASSERT_TRUE(short_text.Parse("3;24;654321"));
  EXPECT_FALSE(short_text.IsClientPasswordUnusable());
}

TEST(ParamSettingsTest, ParseTakesPositionalValuesAndIgnoresExtraTokens) {
  CParamSettings settings;
  // Values are taken by position after the version, and tokens after index 24 are dropped.
  ASSERT_TRUE(settings.Parse(
      "3;24;123456;4711;Y;1;Y;pw;Y;Y;N;Y;Y;1;2;9;18005550100;30;1;2;Shop;Y;3;4;A1;1,2;extra;more"));
  EXPECT_EQ(settings.ToCompactString(),
            "3;24;123456;4711;Y;1;Y;pw;Y;Y;N;Y;Y;1;2;9;18005550100;30;1;2;Shop;Y;3;4;A1;1,2;");

  CParamSettings short_text;
  ASSERT_TRUE(short_text.Parse("3;24;654321"));
  EXPECT_EQ(short_text.GetParamSet().GetValue(ParamIndex::kAcquirerBin), "654321");
  // Fields past the end of a short text keep their defaults.
  EXPECT_EQ(short_text.GetParamSet().GetValue(ParamIndex::kMerchantId), "0");
}

TEST(ParamSettingsTest, CompactTextRoundTrips) {
  CParamSettings written = Defaults();
  CParamSet table = written.GetParamSet();
  ASSERT_TRUE(table.SetValue(ParamIndex::kMerchantId, "4445550001"));
  // '=', ',', a space and DEL all survive writing and reading back.
  ASSERT_TRUE(table.SetValue(ParamIndex::kClientServerPassword, "s3cr=t!"));
  ASSERT_TRUE(table.SetValue(ParamIndex::kDialPrefix, "9,"));
  ASSERT_TRUE(table.SetValue(ParamIndex::kPartnerName, "Shop \x7F"));
  written.SetParamSet(table);

  CParamSettings read;
  ASSERT_TRUE(read.Parse(written.ToCompactString()));
  EXPECT_TRUE(read.GetParamSet().IsEqual(written.GetParamSet()));
  EXPECT_EQ(read.ToCompactString(), written.ToCompactString());
}

// IsEqual compares each record's index, key, type limits and value.
TEST(ParamSetTest, IsEqualSeesOneChangedValueOrLimit) {
  const CParamSet defaults = Defaults().GetParamSet();
  EXPECT_TRUE(defaults.IsEqual(Defaults().GetParamSet()));
  EXPECT_TRUE(CParamSet().IsEqual(CParamSet()));
  EXPECT_FALSE(defaults.IsEqual(CParamSet()));

  CParamSet changed_value = defaults;
  ASSERT_TRUE(changed_value.SetValue(ParamIndex::kEmvSupport, "1"));
  EXPECT_FALSE(defaults.IsEqual(changed_value));

  CParamSet changed_limit = defaults;
  const CParamRecord& bin = *defaults.FindRecord(ParamIndex::kAcquirerBin);
  changed_limit.SetRecord(ParamIndex::kAcquirerBin,
                          CParamRecord(CFieldType("NS1", 6, 7), bin.GetKey(), bin.GetValue()));
  EXPECT_FALSE(defaults.IsEqual(changed_limit));
  // Checked both ways, so neither side's extra or changed record is missed.
  EXPECT_FALSE(changed_limit.IsEqual(defaults));

  CParamSet changed_key = defaults;
  changed_key.SetRecord(ParamIndex::kAcquirerBin,
                        CParamRecord(bin.GetType(), "acquirer bin", bin.GetValue()));
  EXPECT_FALSE(defaults.IsEqual(changed_key));

  CParamSet other_index;
  // The same record at another index makes the tables differ.
  other_index.SetRecord(1, bin);
  CParamSet moved_index;
  moved_index.SetRecord(2, bin);
  EXPECT_FALSE(other_index.IsEqual(moved_index));
}

TEST(ParamSetTest, AssignmentReplacesTheWholeTable) {
  CParamSet target;
  target.SetRecord(30, CParamRecord(CFieldType("YN1", 0, 0), "EXTRA", "Y"));
  const CParamSet defaults = Defaults().GetParamSet();
  // Assignment drops the record at index 30, so afterwards SetValue finds no record there and
  // fails.
  target = defaults;
  EXPECT_TRUE(target.IsEqual(defaults));
  EXPECT_EQ(target.GetValue(30), "");
  EXPECT_FALSE(target.SetValue(30, "Y"));
}

TEST(ParamSettingsTest, DumpListsEveryParameter) {
  const std::string dump = Defaults().Dump();
  EXPECT_EQ(
      dump.rfind("Param Settings:\nVer=3\nNo.0 NUMPARMS.NS1.1.2.24\nNo.1 ACQUIRER BIN.NS1.6.6.000000\n", 0),
      0u)
      << dump;
  EXPECT_NE(dump.find("\nNo.2 MERCHANT ID.NS1.1.16.0\n"), std::string::npos);
  // Each line is "No.", the index, a space, then key, type code, min, max and value joined by
  // dots; an empty value leaves the line ending in a dot.
  EXPECT_NE(dump.find("\nNo.6 ZELT CLIENT/SERVER PASSWORD.AN2.0.12.\n"), std::string::npos);
  EXPECT_NE(dump.find("\nNo.19 PARTNER NAME.AN2.1.40. \n"), std::string::npos);
  const std::string last = "No.24 LANE IDS.AN2.1.300.0\n";
  EXPECT_EQ(dump.substr(dump.size() - last.size()), last);
  // With an empty table only the header and version are written.
  EXPECT_EQ(CParamSettings().Dump(), "Param Settings:\nVer=3\n");
}

TEST(ParamSettingsTest, DefaultsGiveEveryParametersKeyTypeLimitsAndValue) {
  EXPECT_EQ(Defaults().Dump(),
            "Param Settings:\n"
            "Ver=3\n"
            "No.0 NUMPARMS.NS1.1.2.24\n"
            "No.1 ACQUIRER BIN.NS1.6.6.000000\n"
            "No.2 MERCHANT ID.NS1.1.16.0\n"
            "No.3 DISABLE HOST DUPLICATE CHECK.YN1.0.0.N\n"
            "No.4 MERCHANT CATEGORY.NS1.1.2.0\n"
            "No.5 USE ZELT CLIENT/SERVER PASSWORD.YN1.0.0.N\n"
            "No.6 ZELT CLIENT/SERVER PASSWORD.AN2.0.12.\n"
            "No.7 USE SECONDARY HOST URL FIRST.YN1.0.0.N\n"
            "No.8 DO NOT CONNECT TO HOST ON STARTUP.YN1.0.0.N\n"
            "No.9 VERIFY SSL CERTIFICATE.YN1.0.0.Y\n"
            "No.10 GO TO SYSTEM TRAY WHEN MINIMIZED.YN1.0.0.N\n"
            "No.11 USE TRUSTED DB CONNECTION.YN1.0.0.N\n"
            "No.12 TRANSPORT METHOD.NS1.1.2.0\n"
            "No.13 MODEM COM PORT.NS1.1.3.1\n"
            "No.14 DIAL PREFIX.AN2.0.24.\n"
            "No.15 AUTHORIZATION PHONE NUMBER.NS1.1.11.18005550199\n"
            "No.16 IP CONNECT TIMEOUT.NS1.1.2.3\n"
            "No.17 EMV SUPPORT.NS1.1.1.0\n"
            "No.18 EMV CVM.NS1.1.1.0\n"
            "No.19 PARTNER NAME.AN2.1.40. \n"
            "No.20 PARM USE MULTIPLE MERCHANT IDS_20.YN1.0.0.N\n"
            "No.21 NUMBER OF ADDITIONAL MERCHANT IDS.NS1.1.2.0\n"
            "No.22 NUMBER OF LANES.NS1.1.2.1\n"
            "No.23 LANE SPECIAL.AN1.2.6.00\n"
            "No.24 LANE IDS.AN2.1.300.0\n");
}

TEST(ParamSettingsTest, DumpHidesThePassword) {
  CParamSettings settings = Defaults();
  CParamSet table = settings.GetParamSet();
  ASSERT_TRUE(table.SetValue(ParamIndex::kClientServerPassword, "hunter2"));
  settings.SetParamSet(table);
  const std::string dump = settings.Dump();
  EXPECT_EQ(dump.find("hunter2"), std::string::npos);
  // The password is shown as eight asterisks whatever its length; "hunter2" has seven characters.
  EXPECT_NE(dump.find("\nNo.6 ZELT CLIENT/SERVER PASSWORD.AN2.0.12.********\n"), std::string::npos);
}

}  // namespace
}  // namespace qel
