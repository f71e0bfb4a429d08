#pragma once

#include <string>

#include "foundation/TextHelpers.h"
#include "processor/EmvReport.h"
#include "transaction/Request.h"

// Reads the processor host's reply back into the request that was sent: splits it into
// numbered fields, reads them by the request's HostResponseKind, fills the reply block
// (approval, texts, dates, balances, batch totals and the five-token AcqRefData) and
// finishes the client's answer. The reply comes from outside: a short, empty or malformed
// reply never fails, its missing fields leave the record's fields as they were. Runs on
// the caller's private copy of the request; stateless otherwise.
namespace qel {

// The reply's fields numbered from 1. FS and ETX each end a field (an empty one is kept);
// text after the last separator is one more field only when it is not empty.
using HostReplyFields = TokenMap;
HostReplyFields SplitHostReply(const std::string& reply);

// A copy of text with every byte below 0x20 or at or above 0x80 replaced by replacement.
std::string ReplaceControlChars(const std::string& text, char replacement);

// Parses the request's host reply and finishes its answer (CRequest::FinishResponse);
// an unknown HostResponseKind is answered with the clear error 4002. An EMVParamDownload
// (kind 7) reads nothing: it loads the built-in EMV parameters into the request, finishes
// the answer and writes the merchant's parameter report with report_options.
void ParseHostResponse(CRequest& request, const EmvReportOptions& report_options = {});

// True when the request holds a host answer (over the network or the dial line) that
// approves a client's request, read from a private copy. A parameter download carries no
// approval and is not parsed (that would write its report); a timeout reversal is the
// server's own and never counts.
[[nodiscard]] bool IsApprovedAnswer(const CRequest& request);

// The credit balance of an approved credit Balance inquiry, read from the additional-amount
// groups (tag 'k') of the reply AcqRefData; left as it was when no group matches.
void ParseBalanceAmounts(CRequest& request);

}  // namespace qel
