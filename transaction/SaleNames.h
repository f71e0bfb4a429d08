#pragma once

#include <string>

#include "transaction/Request.h"

namespace qel {

// The six digits of a store id as the host envelope carries it (ClientRefNumber): the
// last six of the id with leading zeros.
std::string ClientRefNumberText(int store_id);

// How the log names a sale so that a person can find it at the processor:
// "ClientRefNumber:nnnnnn InvoiceNo:... RefNo:... Acct:XXX...dddd PurchAmt:...", with the
// sale's number at the host, its invoice number, its reference number (the host's when
// it gave one, else the client's), the last four digits of the card and the amount; never
// more of the card. For a timeout reversal, the names of the sale it reverses.
std::string SaleNamesText(const CRequest& sale);

}  // namespace qel
