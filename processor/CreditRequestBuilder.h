#pragma once

#include <string>

#include "foundation/ParamSet.h"
#include "processor/HostFieldWriter.h"
#include "transaction/Request.h"

// The body builders of the credit host requests, also used by the EMV tran codes that
// are sent like their credit counterparts. Each expects the header (ending in "D1C") to
// be in the request's host request text, appends the processing code and the transaction
// fields, sets HostResponseKind and returns true. Besides the text they change the record
// only as the message needs: the sale, FSA sale and pre-authorisation record the
// processing and POS data codes sent, the industry data upper-cases InvoiceNo and
// CustomerCode, the address verification pads Zip, and the void and adjust clear the
// track data given flag. Run on the host dispatch thread's private copy of a request.
namespace qel {

// Sale (1), ZeroAuth (11) and any credit tran code without a builder of its own.
[[nodiscard]] bool BuildCreditSale(CRequest& request, const CParamSet& params);
// The body of a sale up to its CVV field: processing_code, then pos_data_code, the account
// data, the amounts, network reference, address verification, industry data, three empty
// fields and the CVV field; records both codes as sent. The EMV sale adds its own
// elements to the returned writer.
CHostFieldWriter WriteSaleElements(CRequest& request, const CParamSet& params,
                                   const std::string& processing_code, const std::string& pos_data_code);
// FSASale (101).
[[nodiscard]] bool BuildFsaSale(CRequest& request, const CParamSet& params);
// PreAuth (6), AuthOnly (7), EMVZeroAuth (158).
[[nodiscard]] bool BuildPreAuth(CRequest& request, const CParamSet& params);
// Return (2), EMVReturn (154).
[[nodiscard]] bool BuildReturn(CRequest& request, const CParamSet& params);
// VoiceAuth (5).
[[nodiscard]] bool BuildVoiceAuth(CRequest& request, const CParamSet& params);
// Balance (10).
[[nodiscard]] bool BuildBalanceInquiry(CRequest& request, const CParamSet& params);

// VoidSale (3) without AcqRefData, VoidReturn (4), EMVVoidSale (155), EMVVoidReturn (156):
// sends pos_data_code, or a freshly built code when it is empty.
[[nodiscard]] bool BuildVoid(CRequest& request, const CParamSet& params, const std::string& pos_data_code);
// VoidSale (3) with AcqRefData, ReverseFSASale (150): the reversal form when AcqRefData
// carries the original's processing and POS data codes, else a void.
[[nodiscard]] bool BuildVoidFromAcqRefData(CRequest& request, const CParamSet& params);
// PreAuthCapture (8).
[[nodiscard]] bool BuildPreAuthCapture(CRequest& request, const CParamSet& params);
// Adjust (9), EMVVoiceAuth (157).
[[nodiscard]] bool BuildAdjust(CRequest& request, const CParamSet& params);

}  // namespace qel
