/*
 * Renders a reply's EMV parameter set as fixed-width text and writes it to one file per merchant.
 * BuildEmvParameterReport lays out a centered title and the merchant and time lines. Then, for
 * each scheme in kEmvSchemes, it adds the CA keys and AID records whose RID equals the scheme's.
 * WriteEmvParameterReport checks the merchant id, builds the text, creates the folder and writes
 * the file, in that order. At the first failure it logs and returns false.
 */
#include "processor/EmvReport.h"

#include <algorithm>

#include "foundation/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/LocalTime.h"
#include "processor/EmvTables.h"
#include "processor/HostText.h"

namespace qel {
namespace {

constexpr char kLineEnd[] = "\r\n";
// Width of the centered title and of the scheme headers.
constexpr int kReportWidth = 40;
constexpr char kReportTitle[] = "EMV PARAMETERS";
constexpr char kFilePrefix[] = "EMVParam_";
constexpr char kFileSuffix[] = ".log";
// Owner may read and write; group and others may only read.
constexpr unsigned kReportPermissions = 0644;
// Everybody may read the reports, as the files allow; only the server writes there,
// whatever the umask.
constexpr unsigned kReportFolderPermissions = 0755;
// Hex digits per modulus line; KeyLines prints only the first two groups and the last one.
constexpr int kModulusLineDigits = 16;

// "DATE: %m/%d/%Y  TIME: %H:%M:%S" of time.
std::string DateTimeLine(const std::tm& time) {
  // 64 bytes hold the formatted line. strftime returns 0 when the result and its terminator do not
  // fit, which would leave just kLineEnd.
  char text[64];
  const std::size_t length = std::strftime(text, sizeof text, "DATE: %m/%d/%Y  TIME: %H:%M:%S", &time);
  return std::string(text, length) + kLineEnd;
}

std::string Line(const std::string& label, const std::string& value) { return label + value + kLineEnd; }

std::string KeyLines(const CEmvCaKey& key) {
  // Every GroupHexPairs call here passes true, so each value already ends with CR LF and needs no
  // Line wrapper.
  std::string text = "RID: " + GroupHexPairs(key.m_RID, true);
  text += "KEY INDEX: " + GroupHexPairs(key.m_KeyIndex, true);
  text += Line("KEY MODULUS", "");
  // Shows the first 16 digits, the next 16, a "---" line and the last 16. A 256-digit modulus
  // shows digits 0-15, 16-31 and 240-255, leaving the middle out.
  text += GroupHexPairs(SafeMid(key.m_Modulus, 0, kModulusLineDigits), true);
  text += GroupHexPairs(SafeMid(key.m_Modulus, kModulusLineDigits, kModulusLineDigits), true);
  text += Line("---", "");
  text += GroupHexPairs(LastChars(key.m_Modulus, kModulusLineDigits), true);
  text += "KEY EXPONENT: " + GroupHexPairs(key.m_Exponent, true);
  text += "HASH VALUE: " + GroupHexPairs(key.m_CheckValue, true);
  text += kLineEnd;
  return text;
}

std::string AidLines(const CEmvAidRecord& record) {
  std::string text = Line("Terminal Capabilities: ", record.m_TerminalCapabilities);
  text += Line("Additional Capabilities: ", record.m_AdditionalCapabilities);
  // Amounts pass through NormaliseAmount; the other fields are printed as stored.
  text += Line("Threshold Value RS: ", NormaliseAmount(record.m_RSThreshold));
  text += Line("Target Percent RS: ", record.m_TargetRSPercent);
  text += Line("Maximum Target Percent RS: ", record.m_MaxTargetRSPercent);
  text += Line("Default DDOL: ", record.m_DefaultDDOL);
  text += Line("Default TDOL: ", record.m_DefaultTDOL);
  text += Line("Application ID: ", record.m_AidList);
  text += Line("Chip Offline Floor Limit: ", NormaliseAmount(record.m_FloorLimit));
  text += Line("Fallback Indicator: ", record.m_FallBackIndicator);
  text += Line("TAC Denial: ", record.m_TACDenial);
  text += Line("TAC Online: ", record.m_TACOnline);
  text += Line("TAC Default: ", record.m_TACDefault);
  text += Line("Ctls Terminal Capabilities: ", record.m_CtlsTerminalCapabilities);
  text += Line("Ctls Additional Capabilities: ", record.m_CtlsAdditionalCapabilities);
  text += Line("Ctls Application ID: ", record.m_CtlsAidList);
  text += Line("Ctls Chip Offline Floor Limit: ", NormaliseAmount(record.m_CtlsFloorLimit));
  text += Line("CtlsTranLimit: ", NormaliseAmount(record.m_CtlsTranLimit));
  text += Line("CtlsCVMLimit: ", NormaliseAmount(record.m_CtlsCVMLimit));
  text += Line("Ctls TAC Denial: ", record.m_CtlsTACDenial);
  text += Line("Ctls TAC Online: ", record.m_CtlsTACOnline);
  text += Line("Ctls TAC Default: ", record.m_CtlsTACDefault);
  text += kLineEnd;
  return text;
}

bool IsNameChar(char c) {
  // Uses plain ASCII ranges rather than isalnum, so the locale cannot admit other characters. '.'
  // and '/' are not accepted, so the id cannot add a path separator or change the suffix.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string CenterText(const std::string& text, int width, bool line_end) {
  // A negative width counts as 0, which gives an empty line.
  const std::size_t size = static_cast<std::size_t>(std::max(width, 0));
  const long room = static_cast<long>(size) - static_cast<long>(text.size());
  // Odd room goes to the left: width 40 and a 15-character text give room 25 and 13 leading
  // blanks. A 14-character text also gets 13 leading blanks, plus 13 trailing.
  const std::size_t lead = room > 0 ? static_cast<std::size_t>(room / 2 + room % 2) : 0;
  std::string line = std::string(lead, ' ') + text;
  // Both pads the line to width and cuts a text longer than width, since lead is then 0.
  line.resize(size, ' ');
  if (line_end) line += kLineEnd;
  return line;
}

std::string GroupHexPairs(const std::string& text, bool line_end) {
  std::string grouped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    grouped += text[i];
    // Adds a blank after each odd index: "A000000003" becomes "A0 00 00 00 03 " and then loses its
    // trailing blank. An odd length leaves the last character alone, so "ABC" gives "AB C".
    if (i % 2 == 1) grouped += ' ';
  }
  return TrimTrailingBlanks(grouped) + (line_end ? kLineEnd : "");
}

bool IsValidReportMerchantId(const std::string& merchant_id) {
  return !merchant_id.empty() && std::all_of(merchant_id.begin(), merchant_id.end(), IsNameChar);
}

std::string BuildEmvParameterReport(const CRequest& request, const std::tm& now) {
  const CEmvParameterSet& set = request.m_Reply.m_EmvParameters;
  std::string text = CenterText(kReportTitle, kReportWidth, true);
  text += kLineEnd;
  text += Line("MERCHANT ID: ", request.m_MerchantID);
  text += DateTimeLine(now);
  for (const EmvScheme& scheme : kEmvSchemes) {
    // Each scheme header has an empty line before and after it. Keys come before AID records, each
    // in the set's stored order, and anything whose RID matches no scheme's is not printed.
    text += kLineEnd + CenterText(scheme.report_name, kReportWidth, true) + kLineEnd;
    for (const CEmvCaKey& key : set.m_CaKeys) {
      if (key.m_RID == scheme.rid) text += KeyLines(key);
    }
    for (const CEmvAidRecord& record : set.m_AidRecords) {
      if (record.m_RID == scheme.rid) text += AidLines(record);
    }
  }
  return text;
}

bool WriteEmvParameterReport(const CRequest& request, const EmvReportOptions& options) {
  CLogger* logger = options.logger != nullptr ? options.logger : GetLogger();
  // Checked first, before the clock is read or the folder made, because the id becomes part of the
  // file name.
  if (!IsValidReportMerchantId(request.m_MerchantID)) {
    Log(logger, "EMV parameter report not written: MerchantID [%s] is not usable as a file name",
        request.m_MerchantID.c_str());
    return false;
  }
  const std::string text =
      BuildEmvParameterReport(request, options.clock ? options.clock() : CurrentLocalTime());
  // MakeFolder runs on every call, before the path is built.
  if (const Status made = MakeFolder(options.folder, kReportFolderPermissions); !made.IsOk()) {
    Log(logger, "error at CreateDirectory: %d(%s)\n", made.ErrorNumber(), options.folder.c_str());
    return false;
  }
  // Folder "PARAM_LOADS" and merchant id "M-1" give "PARAM_LOADS/EMVParam_M-1.log".
  const std::string path = options.folder + "/" + kFilePrefix + request.m_MerchantID + kFileSuffix;
  if (!WriteFileAtomically(path, text, kReportPermissions).IsOk()) {
    Log(logger, "EMV parameter report not written: cannot write %s", path.c_str());
    return false;
  }
  return true;
}

}  // namespace qel
