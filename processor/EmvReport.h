#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "foundation/Logger.h"
#include "transaction/Request.h"

// The human-readable EMV parameter report that every EMVParamDownload leaves for the
// merchant: one file per merchant id, "<folder>/EMVParam_<MerchantID>.log", rewritten
// completely each time (written to a temporary file and renamed, so two downloads never
// interleave), plain text with CR LF line ends. Safe to call from any thread.
namespace qel {

// Where the report goes, the clock it shows and the log its failures go to; tests set
// their own.
struct EmvReportOptions {
  std::string folder = "PARAM_LOADS";  // relative to the working directory
  std::function<std::tm()> clock;      // empty: the system's local time
  CLogger* logger = nullptr;           // nullptr: the process logger
};

// text preceded by (width - length) / 2 blanks, rounded up (none when not positive),
// padded with blanks and cut to exactly width characters; then "\r\n" when asked.
std::string CenterText(const std::string& text, int width, bool line_end);

// A blank after every second character, trailing blanks removed; then "\r\n" when asked.
std::string GroupHexPairs(const std::string& text, bool line_end);

// True when merchant_id is non-empty and made only of ASCII letters, digits, '-' and '_',
// so that it can name a report file inside the report folder.
bool IsValidReportMerchantId(const std::string& merchant_id);

// The whole report of the request's MerchantID and EMV parameter set, dated now.
std::string BuildEmvParameterReport(const CRequest& request, const std::tm& now);

// Writes the report of request. False, with the reason logged and no file written, when
// the merchant id cannot name a file, the folder cannot be created or the file cannot be
// written. The caller's answer to the client does not depend on the result.
[[nodiscard]] bool WriteEmvParameterReport(const CRequest& request, const EmvReportOptions& options = {});

}  // namespace qel
