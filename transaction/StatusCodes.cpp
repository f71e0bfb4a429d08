/*
 * Maps a numeric outcome code to the code and text a client receives. Two sorted constant tables
 * are searched by FindText: one of plain status texts and one of field labels. ResolveStatus tries
 * the host-error code first, then the status table, then the field-label table for codes in the
 * field-error range, and falls back to 8888. Both tables are constexpr, so lookups share no
 * mutable state.
 */
#include "transaction/StatusCodes.h"

#include <algorithm>
#include <iterator>

namespace qel {
namespace {

// One table row; both tables rely on their rows being in ascending code order for the binary
// search.
struct CodeText {
  std::int32_t code;
  const char* text;
};

// Sorted by code. 4003 is not here: its text is the host error text.
constexpr CodeText kStatusTexts[] = {
    {100, "Card Type Not Accepted"},
    {1001, "General Failure."},
    {1003, "Invalid Command Format."},
    {1004, "Insufficient Fields "},
    {1006, "VureroDorarurev API Not Initialized."},
    {1007, "Timeout on Response"},
    {1010, "User Abort."},
    {1011, "Empty command string."},
    {4001, "VureroDorarurev Response Length Error(too short)."},
    {4002, "Unable to parse response from VureroDorarurev(Tran Type not distinguishable)."},
    {4004, "Weak Encryption Request NOT supported."},
    {4005, "Clear Text Request NOT supported."},
    {4006, "Old Client NOT Supported"},
    {4010, "Unrecognized Request Format."},
    {4011, "Error occured while decrypting request."},
    {4017, "Invalid Check Digit. Check Acct Number."},
    {4018, "Merchant ID Missing."},
    {4019, "TStream Type Missing."},
    {4020, "Internal Server Error! Could Not Encrypt Response CALL PROVIDER."},
    {4021, "Merchant Category MUST BE restaurant to process this request."},
    {4022, "Invoice Number Missing."},
    {4023, "Reference Number Missing."},
    {4024, "Internal Server Error - Auth Thread Failed to Start Retry Trans/Restart Sorvane!"},
    {4027, "Sorvane is Being Requested to ShutDown Restart Sorvane!"},
    {4038, "Data MUST BE MICR ID."},
    {4039, "Merchant Category does not support this Transaction!"},
    {4040, "Only Major Credit Cards Accepted."},
    {4101, "This TranType MUST BE sent to Port 9000."},
    {4102, "This TranType MUST BE sent to Port 9100."},
    {4201, "ZODIDedavU Upgrade Required"},
};

// Labels of the field-error codes, sorted by code; the gaps have no label.
constexpr CodeText kFieldLabels[] = {
    {100201, "Transaction Type"},
    {100202, "Operator Id"},
    {100203, "Memo"},
    {100204, "Account Number"},
    {100205, "Expiration Date"},
    {100206, "Auth Code"},
    {100207, "Reference Number"},
    {100208, "Auth Amount"},
    {100209, "Cash Back Amount"},
    {100210, "Gratuity Amount"},
    {100211, "Purchase Amount"},
    {100212, "Mag Stripe"},
    {100213, "Pin Block"},
    {100214, "DervdKey"},
    {100215, "State Code"},
    {100216, "Date of Birth"},
    {100217, "CheckType"},
    {100218, "Routing #"},
    {100219, "Invalid TranCode."},
    {100220, "Merchant ID."},
    {100221, "TStream Type."},
    {100222, "Batch Number"},
    {100223, "Batch Item Count."},
    {100224, "MICR Input Type"},
    {100225, "Driver's License"},
    {100226, "Sequence Number"},
    {100228, "Card Type"},
    {100229, "Voucher No"},
    {100230, "Tax Amount"},
    {100231, "MAC Value"},
    {100232, "Account Selection"},
    {100233, "Sequence Number"},
    {100239, "Item Code"},
    {100240, "Item Quantity"},
    {100241, "Unit Cost"},
    {100242, "Invalid Field TerminalID"},
    {100243, "Pin Pad Serial Number"},
    {100244, "Total Item Cost"},
    {100245, "EMV Entry Data Source"},
    {100246, "Invalid Original TranCode."},
    {100248, "Prescription Amount"},
    {100249, "Vision Amount"},
    {100250, "Dental Amount"},
    {100251, "Clinical/Other Amount"},
    {100252, "Encrypted Format"},
    {100253, "Account Source"},
    {100254, "Encrypted Block"},
    {100255, "Encrypted Key"},
};

// Prepended to a field label, so 100204 reads "Invalid Field - Account Number".
constexpr char kFieldErrorPrefix[] = "Invalid Field - ";
constexpr char kUndefinedText[] = "Error to be defined.";

// Binary search: lower_bound stops at the first row whose code is not below the key, and only an
// exact code match counts. For 4003, which has no row, it stops at 4004 and yields nullptr. An
// unsorted table would make hits go missing.
template <std::size_t N>
const char* FindText(const CodeText (&table)[N], std::int32_t code) {
  const auto entry = std::lower_bound(std::begin(table), std::end(table), code,
                                      [](const CodeText& row, std::int32_t key) { return row.code < key; });
  return entry != std::end(table) && entry->code == code ? entry->text : nullptr;
}

}  // namespace

StatusMessage ResolveStatus(std::int32_t code, const std::string& host_error_text) {
  // Checked before the table because 4003 has no row; its text is whatever the host sent, even an
  // empty one.
  if (code == StatusCode::kHostError) return {code, host_error_text};
  if (const char* text = FindText(kStatusTexts, code)) return {code, text};
  // Codes outside 100201..100255 never reach the label table; inside it, gaps such as 100227 have
  // no label and fall through.
  if (code >= StatusCode::kFirstFieldError && code <= StatusCode::kLastFieldError) {
    if (const char* label = FindText(kFieldLabels, code)) {
      return {code, std::string(kFieldErrorPrefix) + label};
    }
  }
  // The unknown code is replaced by 8888 rather than kept; kNew (1000) ends here too, since
  // neither table lists it.
  return {StatusCode::kUndefined, kUndefinedText};
}

}  // namespace qel
