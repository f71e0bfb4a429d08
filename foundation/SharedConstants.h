/*
 * Groups fixed texts by the namespace they belong to, so equal texts in different groups stay
 * separate constants. Each is an inline constexpr char array with one definition for the whole
 * program, and its size counts the terminating NUL.
 */
#pragma once

// The named text constants that the whole server shares: merchant parameter type
// codes, request field names and values, and the code values host messages are
// built from. Every value is defined once here; users compare against these texts
// exactly (case included) and never write the texts out again. Read-only: any thread
// may read them at any time.
namespace qel::SharedConstants {

namespace ParamTypeCodes {
// kDefinitions in ParamSettings pairs this code with length bounds, for example 6 to 6 for
// ACQUIRER BIN. CFieldType receives the code text itself.
inline constexpr char kDigits[] = "NS1";
// Used in kDefinitions with bounds 0 to 0 and starting values such as "N" or "Y".
inline constexpr char kYesNo[] = "YN1";
// In kDefinitions only LANE SPECIAL uses it, with bounds 2 to 6.
inline constexpr char kAlphaNumeric[] = "AN1";
// In kDefinitions the client/server password, DIAL PREFIX, PARTNER NAME and LANE IDS use it, with
// maximum lengths from 12 up to 300.
inline constexpr char kPrintable[] = "AN2";
}  // namespace ParamTypeCodes

namespace CardTypes {
inline constexpr char kAmex[] = "AMEX";
inline constexpr char kVisa[] = "VISA";
// The only card type text with a character other than a letter, the '/'.
inline constexpr char kMasterCard[] = "M/C";
inline constexpr char kDiscover[] = "DCVR";
inline constexpr char kJcb[] = "JCB";
inline constexpr char kOther[] = "OTHER";
// Upper case, unlike TranTypes::kDebit "Debit"; comparisons are exact, so the two are not
// interchangeable.
inline constexpr char kDebit[] = "DEBIT";
}  // namespace CardTypes

namespace TenderTypes {
// Mixed case as written, so a match needs that exact spelling.
inline constexpr char kFoodstamp[] = "Foodstamp";
inline constexpr char kCash[] = "Cash";
}  // namespace TenderTypes

namespace HostMessageCodes {
inline constexpr char kMessageStart[] = "*02";
inline constexpr char kProcessingCodeIntro[] = "D1C";
}  // namespace HostMessageCodes

// Transaction-type codes of the processing code.
namespace HostCodesA {
// Each name spells its own value, so only the namespace tells these codes apart from HostCodesB.
inline constexpr char k00[] = "00";
inline constexpr char k02[] = "02";
inline constexpr char k09[] = "09";
inline constexpr char k14[] = "14";
inline constexpr char k15[] = "15";
inline constexpr char k17[] = "17";
inline constexpr char k18[] = "18";
inline constexpr char k20[] = "20";
inline constexpr char k21[] = "21";
inline constexpr char k22[] = "22";
inline constexpr char k31[] = "31";
inline constexpr char k38[] = "38";
inline constexpr char kA1[] = "A1";
inline constexpr char kA3[] = "A3";
inline constexpr char kA4[] = "A4";
}  // namespace HostCodesA

// Account-type codes of the processing code.
namespace HostCodesB {
// "00" and "20" also appear in HostCodesA; they are the same texts as separate constants, so a
// search by value finds both groups.
inline constexpr char k00[] = "00";
inline constexpr char k10[] = "10";
inline constexpr char k20[] = "20";
inline constexpr char k30[] = "30";
inline constexpr char k40[] = "40";
inline constexpr char k91[] = "91";
inline constexpr char k96[] = "96";
inline constexpr char k98[] = "98";
}  // namespace HostCodesB

namespace CodeCharsA {
// kFifth0 and kSixth0 are both "0", and kFifth1 and kSixth1 are both "1". Each is a one-character
// text, not a char.
inline constexpr char kFifth0[] = "0";
inline constexpr char kFifth1[] = "1";
inline constexpr char kFifth3[] = "3";
inline constexpr char kFifth5[] = "5";
inline constexpr char kSixth0[] = "0";
inline constexpr char kSixth1[] = "1";
inline constexpr char kPosData4[] = "4";
}  // namespace CodeCharsA

namespace PosDataCodeTemplates {
// Both templates are twelve characters long.
inline constexpr char kTemplateA[] = "212100002000";
inline constexpr char kTemplateB[] = "602110612000";
}  // namespace PosDataCodeTemplates

namespace CodeCharsB {
// One-character texts, compared and joined as strings.
inline constexpr char k2[] = "2";
inline constexpr char k6[] = "6";
inline constexpr char k7[] = "7";
inline constexpr char k9[] = "9";
}  // namespace CodeCharsB

namespace HostFieldTags {
// The names are upper case but the values are mixed case, "aY" and "fM", and must be matched as
// written.
inline constexpr char kAY[] = "aY";
inline constexpr char kFM[] = "fM";
}  // namespace HostFieldTags

namespace ReversalReasons {
// Unlike the two four-digit texts after it, this value is a word.
inline constexpr char kPreviousReversalFailed[] = "PreviousReversalFailed";
inline constexpr char kSentNoReply[] = "4021";
inline constexpr char kResponseNotDelivered[] = "4013";
}  // namespace ReversalReasons

namespace XmlElementNames {
// Compared exactly, case included.
inline constexpr char kTransaction[] = "Transaction";
inline constexpr char kAdmin[] = "Admin";
inline constexpr char kTStream[] = "TStream";
}  // namespace XmlElementNames

// Names of the request's key=value fields and of the matching response elements.
namespace XmlFieldNames {
// Each text serves both as a request field name and as a response element name, so renaming one
// changes both.
inline constexpr char kCardType[] = "CardType";
inline constexpr char kTrack2[] = "Track2";
inline constexpr char kAcctNo[] = "AcctNo";
inline constexpr char kExpDate[] = "ExpDate";
inline constexpr char kTranCode[] = "TranCode";
inline constexpr char kOriginalTranCode[] = "OriginalTranCode";
inline constexpr char kTranType[] = "TranType";
inline constexpr char kPurchase[] = "Purchase";
inline constexpr char kCashBack[] = "CashBack";
inline constexpr char kTax[] = "Tax";
inline constexpr char kEMVData[] = "EMVData";
inline constexpr char kEMVEntrySource[] = "EMVEntrySource";
inline constexpr char kFSAPrescription[] = "FSAPrescription";
inline constexpr char kFSAVision[] = "FSAVision";
inline constexpr char kFSADental[] = "FSADental";
inline constexpr char kFSAClinical[] = "FSAClinical";
inline constexpr char kCustomerCode[] = "CustomerCode";
inline constexpr char kAuthorize[] = "Authorize";
inline constexpr char kGratuity[] = "Gratuity";
inline constexpr char kSelection[] = "Selection";
inline constexpr char kAccountSource[] = "AccountSource";
inline constexpr char kPINBlock[] = "PINBlock";
// Spelled "DervdKey" as written; a correctly spelled name would not match.
inline constexpr char kDervdKey[] = "DervdKey";
inline constexpr char kPinPadSerialNo[] = "PinPadSerialNo";
inline constexpr char kAuthCode[] = "AuthCode";
inline constexpr char kRefNo[] = "RefNo";
inline constexpr char kInvoiceNo[] = "InvoiceNo";
inline constexpr char kVoucherNo[] = "VoucherNo";
inline constexpr char kAddress[] = "Address";
inline constexpr char kZip[] = "Zip";
inline constexpr char kShiftID[] = "ShiftID";
inline constexpr char kTerminalName[] = "TerminalName";
inline constexpr char kOriginalDate[] = "OriginalDate";
inline constexpr char kOriginalTime[] = "OriginalTime";
inline constexpr char kMerchantID[] = "MerchantID";
inline constexpr char kOperatorID[] = "OperatorID";
inline constexpr char kMemo[] = "Memo";
inline constexpr char kAcqRefData[] = "AcqRefData";
inline constexpr char kCVVData[] = "CVVData";
inline constexpr char kDuplicate[] = "Duplicate";
inline constexpr char kName[] = "Name";
inline constexpr char kBatchNo[] = "BatchNo";
inline constexpr char kBatchItemCount[] = "BatchItemCount";
inline constexpr char kPartialAuth[] = "PartialAuth";
inline constexpr char kClientID[] = "ClientID";
inline constexpr char kCreditPurchaseCount[] = "CreditPurchaseCount";
inline constexpr char kCreditPurchaseAmount[] = "CreditPurchaseAmount";
inline constexpr char kCreditReturnCount[] = "CreditReturnCount";
inline constexpr char kCreditReturnAmount[] = "CreditReturnAmount";
inline constexpr char kDebitPurchaseCount[] = "DebitPurchaseCount";
inline constexpr char kDebitPurchaseAmount[] = "DebitPurchaseAmount";
inline constexpr char kDebitReturnCount[] = "DebitReturnCount";
inline constexpr char kDebitReturnAmount[] = "DebitReturnAmount";
}  // namespace XmlFieldNames

namespace TranTypes {
// kEMVCredit is a separate text, not a prefix match on kCredit.
inline constexpr char kCredit[] = "Credit";
inline constexpr char kEMVCredit[] = "EMVCredit";
inline constexpr char kDebit[] = "Debit";
inline constexpr char kEBT[] = "EBT";
}  // namespace TranTypes

namespace AccountSources {
// The only AccountSource value named here.
inline constexpr char kContactless[] = "Contactless";
}  // namespace AccountSources

namespace DebitAccountTypes {
// Mixed case; compared exactly like the other texts.
inline constexpr char kSavings[] = "Savings";
inline constexpr char kChecking[] = "Checking";
}  // namespace DebitAccountTypes

// TranCode values; "Override" is also a value of Duplicate, "None" and "Illegible" of CVVData.
namespace TranCodes {
// A TranCode check over this group alone misses the EMV, reversal and admin codes, which live in
// their own groups below.
inline constexpr char kSale[] = "Sale";
// Its reversal counterpart is ReversalTranCodes::kReverseFSASale.
inline constexpr char kFSASale[] = "FSASale";
inline constexpr char kReturn[] = "Return";
inline constexpr char kVoidSale[] = "VoidSale";
inline constexpr char kVoidReturn[] = "VoidReturn";
inline constexpr char kPreAuth[] = "PreAuth";
inline constexpr char kVoiceAuth[] = "VoiceAuth";
inline constexpr char kPreAuthCapture[] = "PreAuthCapture";
inline constexpr char kAuthOnly[] = "AuthOnly";
inline constexpr char kOverride[] = "Override";
inline constexpr char kAdjust[] = "Adjust";
inline constexpr char kNone[] = "None";
inline constexpr char kIllegible[] = "Illegible";
inline constexpr char kZeroAuth[] = "ZeroAuth";
inline constexpr char kBalance[] = "Balance";
inline constexpr char kVoucher[] = "Voucher";
inline constexpr char kVoucherReturn[] = "VoucherReturn";
}  // namespace TranCodes

namespace EncryptedFieldNames {
// The three names of the encrypted-card fields, kept apart from XmlFieldNames.
inline constexpr char kEncryptedFormat[] = "EncryptedFormat";
inline constexpr char kEncryptedBlock[] = "EncryptedBlock";
inline constexpr char kEncryptedKey[] = "EncryptedKey";
}  // namespace EncryptedFieldNames

// The two accepted EncryptedFormat values, then the PartialAuth value that allows a partial approval.
namespace EncryptedFormats {
inline constexpr char kUniMagIIQel[] = "UniMagIIQel";
inline constexpr char kUniMagSecureMagQel[] = "UniMagSecureMagQel";
inline constexpr char kAllow[] = "Allow";
}  // namespace EncryptedFormats

namespace ReversalTranCodes {
// The only text in its group.
inline constexpr char kReverseFSASale[] = "ReverseFSASale";
}  // namespace ReversalTranCodes

namespace AdminTranCodes {
// Admin codes, kept apart from TranCodes, so a TranCodes match never sees them.
inline constexpr char kBatchClose[] = "BatchClose";
inline constexpr char kBatchSummary[] = "BatchSummary";
inline constexpr char kServerVersion[] = "ServerVersion";
inline constexpr char kGetSorvaneParms[] = "GetSorvaneParms";
inline constexpr char kEMVParamDownload[] = "EMVParamDownload";
}  // namespace AdminTranCodes

namespace EmvEntrySources {
// Several values begin with others: "MagStripe" begins "MagStripeFallBackMan", and
// "ChipFallBackMag" begins "ChipFallBackMagStripeFallBackMan". Only an exact comparison tells them
// apart.
inline constexpr char kChipRead[] = "ChipRead";
inline constexpr char kMagStripe[] = "MagStripe";
inline constexpr char kMagStripeFallBackMan[] = "MagStripeFallBackMan";
inline constexpr char kChipFallBackMag[] = "ChipFallBackMag";
inline constexpr char kChipFallBackMagStripeFallBackMan[] = "ChipFallBackMagStripeFallBackMan";
}  // namespace EmvEntrySources

namespace EmvFieldNames {
// Kept apart from the EMVData and EMVEntrySource names in XmlFieldNames.
inline constexpr char kEMVAppID[] = "EMVAppID";
inline constexpr char kEMVTSCounter[] = "EMVTSCounter";
inline constexpr char kEMVPANSeqNo[] = "EMVPANSeqNo";
}  // namespace EmvFieldNames

namespace EmvTranCodes {
// Every value here starts with "EMV", so "EMVSale" and TranCodes::kSale "Sale" are different codes
// under exact comparison.
inline constexpr char kEMVSale[] = "EMVSale";
inline constexpr char kEMVReturn[] = "EMVReturn";
inline constexpr char kEMVVoidSale[] = "EMVVoidSale";
inline constexpr char kEMVVoidReturn[] = "EMVVoidReturn";
inline constexpr char kEMVVoiceAuth[] = "EMVVoiceAuth";
inline constexpr char kEMVZeroAuth[] = "EMVZeroAuth";
inline constexpr char kEMVOfflineApprovedSale[] = "EMVOfflineApprovedSale";
inline constexpr char kEMVOfflineDeclinedSale[] = "EMVOfflineDeclinedSale";
inline constexpr char kEMVChipOverrideSale[] = "EMVChipOverrideSale";
// Sits among the EMV codes, not in ReversalTranCodes, although it names a reversal.
inline constexpr char kEMVTimeoutReversal[] = "EMVTimeoutReversal";
}  // namespace EmvTranCodes

}  // namespace qel::SharedConstants
