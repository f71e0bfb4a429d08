#pragma once

#include <string>

#include "foundation/ParamSet.h"
#include "transaction/Request.h"

// Host request fields that several request builders share. Each returns the field's
// text (possibly empty, never an error: the host judges the content). Two of them change
// the record in place, and those changes travel with it: BuildIndustryData upper-cases
// InvoiceNo and CustomerCode, BuildAddressVerification pads Zip. Stateless.
namespace qel {

// Gratuity when given; else Tax for a non-restaurant merchant with tax data; else empty.
std::string BuildSecondAmount(const CRequest& request, const CParamSet& params);

// Token 1 of AcqRefData for VISA ("aY" when empty), M/C, AMEX and DCVR; else empty.
std::string BuildNetworkReference(const CRequest& request);

// Empty without an address; else Zip padded with blanks to 9 (in the record as well)
// followed by the first 20 characters of Address.
std::string BuildAddressVerification(CRequest& request);

// The industry-data field by merchant category and card type.
std::string BuildIndustryData(CRequest& request, const CParamSet& params);

// The card-verification field: a 6-character code or empty (always empty for a swipe).
std::string BuildCvvField(const CRequest& request);

// The healthcare additional-amount groups of an FSA sale (VISA and M/C only).
std::string BuildHealthcareAmounts(const CRequest& request);

}  // namespace qel
