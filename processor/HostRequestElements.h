#pragma once

#include <string>

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// Elements that several credit, debit, EBT and reversal request builders put into a host
// request: the AcqRefData tokens of an earlier approval, the keyed account form, the
// original date-time, the restaurant amount and the partial-authorisation position of
// the POS data code. Client texts are read only within their bounds. Stateless.
namespace qel {

// The amount element of a balance inquiry.
inline constexpr char kBalanceInquiryAmount[] = "000";

// The five "|"-separated tokens of AcqRefData; a missing token is empty.
struct AcqRefTokens {
  std::string reference;        // 1: the host's reference data
  std::string pos_data_code;    // 2: the POS data code sent with the original
  std::string avs_result;       // 3: the address verification result
  std::string cvv_result;       // 4: the card verification result
  std::string processing_code;  // 5: the processing code sent with the original
};
AcqRefTokens SplitAcqRefData(const std::string& acq_ref_data);

// Values of the partial-authorisation position of the POS data code.
namespace PartialAuthChars {
inline constexpr char kNotAllowed = '0';
inline constexpr char kAllowed = '1';
inline constexpr char kBalanceInquiry = '2';
}  // namespace PartialAuthChars

// pos_data_code with its partial-authorisation position set to value (unchanged when the
// code is too short to have one).
std::string WithPartialAuthChar(std::string pos_data_code, char value);

// pos_data_code with kAllowed in its partial-authorisation position when the request allows
// a partial approval, otherwise unchanged.
std::string WithPartialAuthIfAllowed(const CRequest& request, std::string pos_data_code);

// AcctNo, FS, then the expiry as YYMM from the MMYY in ExpDate: two host fields without
// track data.
std::string KeyedAccountForm(const CRequest& request);

// The first 6 characters of OriginalDate followed by the first 6 of OriginalTime.
std::string OriginalDateTime(const CRequest& request);

// "aY" for a Visa card, followed by "fM" when the message belongs to an FSA sale: one
// element, empty for any other card outside an FSA sale.
std::string VisaAndFsaTags(const CRequest& request, bool fsa_sale);

// CashBack when the message's transaction-type pair is the one with cash back ("09"),
// else empty.
std::string CashBackFor(const CRequest& request, const std::string& transaction_type_pair);

// The requested Authorize for a restaurant merchant when it is greater than 0, else empty.
std::string RestaurantAmount(const CRequest& request, const CParamSet& params);

}  // namespace qel
