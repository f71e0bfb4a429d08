/*
 * Tests how EMV host requests are built: the full request text for a chip sale, the EMV tag
 * element inside it, the point-of-service data code, chip overrides, timeout reversals and the
 * other EMV transaction codes. Each test starts from a swiped or keyed card request, builds it
 * with retail merchant parameters and compares the host text or a request field set during the
 * build. The per-merchant fallback state lives in the global g_keyValueList, so steps that share a
 * merchant ID depend on the steps before them.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/KeyValueList.h"
#include "foundation/ParamIndex.h"
#include "processor/EmvRequestBuilder.h"
#include "processor/EmvTlv.h"
#include "processor/HostRequestBuilders.h"
#include "tests/processor/BuilderTestSupport.h"

namespace qel::test {
namespace {

namespace Tran = TranCodeNumber;

// The cards expire in December 2028.
constexpr char kExpiry[] = "1228";

// A swiped Visa chip sale of 10.00; merchant_id keeps each test's fallback state apart.
CRequest EmvSale(const std::string& merchant_id, const char* entry_source = "ChipRead") {
  CRequest request = SwipedCard(Tran::kEmvSale, "VISA", kVisa, kExpiry);
  request.m_MerchantID = merchant_id;
  request.m_EMVEntrySource = entry_source;
  // The EMV data is tag:value pairs joined by '|'. This set mixes tags the builder emits (9F02,
  // 9F1A) with ones it leaves out of the element: the PAN tag, 9F37 and an empty 9F36.
  request.m_EMVData = "9F02:000000001000|9F1A:0840|5A:4111111111111111|9F37:ABC|9F36:";
  return request;
}

// A retail merchant with EMV support and the host duplicate check on.
std::string Built(CRequest& request, const CParamSet& params = BuilderParams("0", "1")) {
  // EXPECT rather than ASSERT, so a failed build still returns the reply text and the caller's
  // comparison reports what came out.
  EXPECT_TRUE(BuildEmvRequest(request, params));
  return request.m_Reply.m_HostRequestText;
}

// The request is taken by value, so building here never changes the caller's copy, and the keyed
// request below can be built twice from the same state.
std::string PosDataCodeOf(CRequest request, const CParamSet& params = BuilderParams("0", "1")) {
  Built(request, params);
  return request.m_PosDataCode;
}

TEST(EmvBuilderTest, ChipSaleGolden) {
  CRequest request = EmvSale("EMV-GOLDEN");
  // The expiry 1228 is given month first and appears as 2812 after the PAN and '='. The EMV
  // element puts 9F1A before 9F02, although the data lists 9F02 first.
  EXPECT_EQ(Built(request),
            HeaderFor("EMV-GOLDEN") +
                HostFields({"003000", "512100502000", "4111111111111111=2812101", "1000", "", "aY", "", "aR",
                            "", "", "", "", "", "9F1A0208409F0206000000001000", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit);
  EXPECT_EQ(request.m_ProcessingCode, "003000");
  EXPECT_EQ(request.m_PosDataCode, "512100502000");
}

TEST(EmvBuilderTest, PinBlockAndKeySerialFollowTheEmvData) {
  // This marks the end of the EMV element, so the checks below look only at the fields that follow
  // it.
  const std::string tlv_end = HostFields({"9F0206000000001000", ""});
  CRequest with_pin = EmvSale("EMV-PIN");
  with_pin.m_PINBlock = "0123456789ABCDEF";
  const std::string text = Built(with_pin);
  // With a PIN block and no key serial, the element is followed by the block and then two empty
  // fields.
  EXPECT_EQ(text.substr(text.find(tlv_end)), tlv_end + HostFields({"0123456789ABCDEF", "", ""}));
  // The same request is built again. The key serial fills the second field after the element, and
  // the PIN block stays in the first.
  with_pin.m_DervdKey = "FFFF9876543210E0";
  const std::string with_key = Built(with_pin);
  EXPECT_EQ(with_key.substr(with_key.find(tlv_end)),
            tlv_end + HostFields({"0123456789ABCDEF", "FFFF9876543210E0", ""}));
}

TEST(EmvBuilderTest, EmvDataElement) {
  struct Case {
    const char* card_type;
    const char* emv_data;
    std::string element;
  };
  // Each element is the tag, then the value's length in bytes as two hex digits, then the value:
  // 0840 is two bytes, giving 9F1A020840. For AMEX, 9F03 is sent as twelve zeros both when the
  // data gives 000000000500 and when it has no 9F03. A repeated 9F36 keeps the last value. Entries
  // with an empty value, no colon or a lowercase tag add nothing.
  const Case cases[] = {
      {"VISA", "9F02:000000001000|9F1A:0840", "9F1A0208409F0206000000001000"},
      {"AMEX", "9F02:000000001000|9F1A:0840|9F03:000000000500",
       "9F1A0208409F02060000000010009F0306000000000000"},
      {"VISA", "9F37:ABC|9F36:|9F26|9f02:000000001000", ""},
      {"VISA", "9F36:0001|9F36:0002", "9F36020002"},
      {"VISA", "5A:4111111111111111|9F06:A0000000031010", ""},
      {"AMEX", "5A:4111111111111111", "9F0306000000000000"},
      {"VISA", "9F10:06:0A|||9F33:E0F8C8|", "9F3303E0F8C8"},
      {"VISA", "", ""},
      {"AMEX", "", ""},
  };
  for (const Case& c : cases) {
    CRequest request;
    request.m_CardType = c.card_type;
    request.m_EMVData = c.emv_data;
    EXPECT_EQ(BuildEmvTlvData(request), c.element) << c.emv_data;
  }
}

TEST(EmvBuilderTest, LongValuesGetALongerLength) {
  // The length counts bytes, and past 255 it takes three hex digits. 512 hex characters are 256
  // bytes, so the length is 100. 510 characters are 255 bytes, so it is FF. A tag missing from the
  // map encodes to nothing.
  const EmvTagMap tags = {{"9F10", std::string(512, 'A')}, {"9F33", std::string(510, 'B')}};
  EXPECT_EQ(EncodeEmvTag(tags, "9F10"), "9F10100" + std::string(512, 'A'));
  EXPECT_EQ(EncodeEmvTag(tags, "9F33"), "9F33FF" + std::string(510, 'B'));
  EXPECT_EQ(EncodeEmvTag(tags, "9F34"), "");
  // Each piece is split at its first colon, so 9F10 keeps 0A:0B as its value. A piece without a
  // colon is dropped, and one that starts with a colon is kept under an empty tag.
  EXPECT_EQ(ParseEmvData("9F10:0A:0B|x|:01"), (EmvTagMap{{"9F10", "0A:0B"}, {"", "01"}}));
}

TEST(EmvBuilderTest, PosDataCodeByEntrySource) {
  struct Case {
    const char* source;
    bool contactless;
    const char* code;
  };
  // Chip reads and swipes change the code when contactless, e.g. ChipRead gives 512100502000
  // contact and 512100A02000 contactless. Contactless fallback sources all begin with 4.
  const Case cases[] = {
      {"ChipRead", false, "512100502000"},
      {"ChipRead", true, "512100A02000"},
      {"ChipFallBackMag", true, "412100902000"},
      {"MagStripe", false, "512100202000"},
      {"MagStripe", true, "412100902000"},
      {"ChipFallBackMagStripeFallBackMan", false, "512100C02000"},
      {"ChipFallBackMagStripeFallBackMan", true, "412100602000"},
      {"MagStripeFallBackMan", false, "512100602000"},
      {"MagStripeFallBackMan", true, "412100602000"},
      {"chipread", false, "512100202000"},  // not an EMV source: the built code of a swipe
  };
  for (const Case& c : cases) {
    CRequest request = EmvSale("EMV-SOURCES", c.source);
    request.m_Contactless = c.contactless;
    EXPECT_EQ(PosDataCodeOf(request), c.code) << c.source << " " << c.contactless;
  }
  // A keyed card: no track data is given, and m_Track2 holds the PAN and the expiry separated by
  // the 0x1C byte.
  CRequest keyed = EmvSale("EMV-SOURCES", "Manual");
  keyed.m_TrackDataGiven = false;
  keyed.m_Track2 =
      "4111111111111111\x1c"
      "2812";
  // Merchant category 1 with EMV support on, unlike the retail default of Built.
  const CParamSet restaurant =
      MakeParams({{ParamIndex::kMerchantCategory, "1"}, {ParamIndex::kEmvSupport, "1"}});
  EXPECT_EQ(PosDataCodeOf(keyed, restaurant), "512100602000");
  // Allowing partial authorization turns the tenth character from 2 to 1: 512100602000 becomes
  // 512100601000.
  keyed.m_PartialAuthAllowed = true;
  EXPECT_EQ(PosDataCodeOf(keyed, restaurant), "512100601000");
}

TEST(EmvBuilderTest, FallbackStatePerMerchant) {
  struct Step {
    const char* merchant;
    const char* source;
    bool contactless;
    bool partial;
    const char* code;
  };
  // Steps run in order against shared state. A chip fallback shows 1 and then 2 at the
  // eighth-from-last place. The third fallback in a row still shows 2. A contactless read and a
  // magstripe swipe leave the state as it was, and a contact chip read starts it again at 1.
  // EMV-FB2 counts on its own.
  const Step steps[] = {
      {"EMV-FB1", "ChipRead", false, false, "512100502000"},
      {"EMV-FB1", "ChipFallBackMag", false, false, "512100B02100"},
      {"EMV-FB1", "ChipFallBackMag", false, false, "512100B02200"},
      {"EMV-FB2", "ChipFallBackMag", false, false, "512100B02100"},  // its own state
      {"EMV-FB1", "ChipFallBackMag", false, true, "512100B01200"},
      {"EMV-FB1", "ChipRead", true, true, "512100A01000"},  // contactless: state untouched
      {"EMV-FB1", "MagStripe", false, false, "512100202000"},
      {"EMV-FB1", "ChipFallBackMag", false, false, "512100B02200"},
      {"EMV-FB1", "ChipRead", false, false, "512100502000"},
      {"EMV-FB1", "ChipFallBackMag", false, false, "512100B02100"},
  };
  for (const Step& s : steps) {
    CRequest request = EmvSale(s.merchant, s.source);
    request.m_Contactless = s.contactless;
    request.m_PartialAuthAllowed = s.partial;
    EXPECT_EQ(PosDataCodeOf(request), s.code) << s.merchant << " " << s.source;
  }
  // After the last step, the entry stored under the merchant ID reads 2.
  EXPECT_EQ(g_keyValueList.Get("EMV-FB1").m_Value, "2");
}

// A chip override of an approved Visa sale whose AcqRefData came back from the client.
CRequest ChipOverride(const char* card_type, const char* acq_ref_data) {
  // Built from a keyed card, so the host text carries the PAN and the expiry as separate fields
  // rather than a track.
  CRequest request = KeyedCard(Tran::kEmvChipOverrideSale, card_type, kVisa, kExpiry);
  request.m_MerchantID = "M1";
  request.m_AuthCode = "AB12";
  request.m_AcqRefData = acq_ref_data;
  request.m_EMVData = "9F02:000000001000";
  return request;
}

TEST(EmvBuilderTest, ChipOverrideGoldens) {
  struct Case {
    const char* card_type;
    const char* acq_ref_data;
    std::string text;
  };
  const std::string header = HeaderFor("M1");
  // The processing code is the first four characters of the fifth AcqRefData field followed by 30:
  // 003000 gives 003030, and 003 gives 00330. The second field comes back as the data code. The
  // first field fills the reference, and when it is empty VISA gets aY while M/C gets an empty
  // field. M/C sends no EMV element.
  const Case cases[] = {
      {"VISA", "REF1|512100502000|Y|M|003000",
       header + HostFields({"003030", "512100502000", "4111111111111111", "2812", "1000", "", "AB12", "REF1",
                            "", "", "4002", "9F0206000000001000", "", ""})},
      {"VISA", "|512100502000|||003000",
       header + HostFields({"003030", "512100502000", "4111111111111111", "2812", "1000", "", "AB12", "aY",
                            "", "", "4002", "9F0206000000001000", "", ""})},
      {"M/C", "|512100502000|||003000",
       header + HostFields({"003030", "512100502000", "4111111111111111", "2812", "1000", "", "AB12", "", "",
                            "", "4002", "", "", ""})},
      {"M/C", "||||003",
       header + HostFields({"00330", "", "4111111111111111", "2812", "1000", "", "AB12", "", "", "", "4002",
                            "", "", ""})},
  };
  for (const Case& c : cases) {
    CRequest request = ChipOverride(c.card_type, c.acq_ref_data);
    EXPECT_EQ(Built(request), c.text) << c.card_type << " " << c.acq_ref_data;
    // Every chip override is read back as a reversal, not a credit reply.
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);
  }
}

TEST(EmvBuilderTest, EmvTimeoutReversalGolden) {
  CRequest request = ChipOverride("VISA", "REF1|512100502000|Y|M|003000");
  // Turning the override into a timeout reversal of a sale drops the auth code and the EMV
  // element. It sends aY even though AcqRefData carries REF1, and uses 4021 where the override
  // uses 4002.
  request.m_TranCodeNumber = Tran::kEmvTimeoutReversal;
  request.m_OriginalTranCode = Tran::kEmvSale;
  EXPECT_EQ(Built(request),
            HeaderFor("M1") + HostFields({"003030", "512100502000", "4111111111111111", "2812", "1000", "",
                                          "", "aY", "", "", "4021", "", "", ""}));
  EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kReversal);

  CRequest bare = ChipOverride("M/C", "");
  bare.m_TranCodeNumber = Tran::kEmvTimeoutReversal;
  // An empty AcqRefData leaves just 30 as the processing code, with the next two fields empty.
  // Only the first 32 characters are compared.
  EXPECT_EQ(Built(bare).substr(0, 32), HeaderFor("M1") + HostFields({"30", "", ""}));
}

TEST(EmvBuilderTest, OtherEmvTranCodesUseTheCreditBuilders) {
  struct Case {
    int tran_code;
    const char* processing_code;
  };
  // Each code runs through the credit builders. Void sale and void return produce the same code.
  const Case cases[] = {
      {Tran::kEmvReturn, "D1C203000\x1c"},     {Tran::kEmvVoidSale, "D1CA43000\x1c"},
      {Tran::kEmvVoidReturn, "D1CA43000\x1c"}, {Tran::kEmvVoiceAuth, "D1C023000\x1c"},
      {Tran::kEmvZeroAuth, "D1C143000\x1c"},
  };
  for (const Case& c : cases) {
    CRequest request = EmvSale("EMV-OTHER");
    request.m_TranCodeNumber = c.tran_code;
    const std::string text = Built(request);
    // Takes ten characters from the first D1C, so each expected value ends with the 0x1C field
    // separator.
    EXPECT_EQ(text.substr(text.find("D1C"), 10), c.processing_code) << c.tran_code;
    EXPECT_EQ(request.m_HostResponseKind, HostResponseKind::kCredit) << c.tran_code;
  }
}

}  // namespace
}  // namespace qel::test
