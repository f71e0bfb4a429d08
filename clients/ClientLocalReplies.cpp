// The answers a client connection gives itself: ServerVersion, GetSorvaneParms and
// EMVOfflineDeclinedSale, each an RStream document encrypted with the request's key.
#include <cctype>

#include "clients/ClientConnection.h"
#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextHelpers.h"
#include "processor/EmvTables.h"
#include "transaction/CmdResponse.h"
#include "transaction/ResponseEmvElements.h"
#include "transaction/XmlElement.h"

namespace qel {
namespace {

// The number of leading characters of the EMV application id that LoadEmvAidDefaults receives as
// the RID.
constexpr int kRidLength = 10;

// Builds the command-response element that each local reply starts with, carrying the request's
// user trace data in it.
std::string CmdResponseElement(std::int32_t code, const std::string& text, const CRequest& request) {
  CCmdResponse response;
  return response.BuildElement(code, "S", text, request.m_UserTraceData, "");
}

// The PaymentTypes line for the "EMV SUPPORT" value read as a number from its leading
// digits (none counts as 0).
std::string PaymentTypesLine(const std::string& emv_support) {
  std::size_t digits = 0;
  // Counts the leading decimal digits. The unsigned char cast keeps isdigit defined for bytes
  // above 127.
  while (digits < emv_support.size() && std::isdigit(static_cast<unsigned char>(emv_support[digits])) != 0) {
    ++digits;
  }
  const std::string number = emv_support.substr(0, digits);
  const std::size_t first_non_zero = number.find_first_not_of('0');
  // Leading zeros are stripped so that "01" and "1" choose the same line, and an empty or all-zero
  // prefix becomes "0". Example: "002x" gives digits "002", value "2", Credit,Debit.
  const std::string value = first_non_zero == std::string::npos ? "0" : number.substr(first_non_zero);
  // Any other value, such as 3 or 10, gives None.
  const char* types = value == "1" ? "Credit" : value == "2" ? "Credit,Debit" : "None";
  return std::string("\t<PaymentTypes>") + types + "</PaymentTypes>\r\n";
}

}  // namespace

std::string CClientConnection::BuildServerVersionReply(CRequest& request) {
  // The version text appears twice, as the command-response text and inside ProductVersion.
  const std::string version = kProgramVersion;
  const std::string body = CmdResponseElement(ServerMessages::kServerVersionCode, version, request) +
                           "\t<ServerVersion>\r\n"
                           "\t\t<ProductName>Sorvane</ProductName>\r\n"
                           "\t\t<ProductClass>Host Based</ProductClass>\r\n"
                           "\t\t<Provider>ZUD VureroDorarurev</Provider>\r\n"
                           "\t\t<ProductVersion>" +
                           version +
                           "</ProductVersion>\r\n"
                           "\t</ServerVersion>\r\n";
  return request.FrameEncrypted(BuildRStreamDocument(body));
}

std::string CClientConnection::BuildGetParamsReply(CRequest& request) {
  // The EMV support value is looked up on each call rather than kept by the connection.
  const std::string emv_support =
      g_configStore.GetParamSettings().GetParamSet().GetValue(ParamIndex::kEmvSupport);
  const std::string body =
      CmdResponseElement(ServerMessages::kGetParamsCode, ServerMessages::kGetParamsText, request) +
      "\t<GetSorvaneParams>\r\n" + PaymentTypesLine(emv_support) + "\t</GetSorvaneParams>\r\n";
  return request.FrameEncrypted(BuildRStreamDocument(body));
}

// Uses the server-version code and the version text in its command-response element, as the
// ServerVersion reply does.
std::string CClientConnection::BuildOfflineDeclineReply(CRequest& request) {
  CEmvAidRecord record;
  LoadEmvAidDefaults(record, SafeMid(request.m_EMVAppID, 0, kRidLength));  // an unknown RID leaves it empty
  const std::string body = CmdResponseElement(ServerMessages::kServerVersionCode, kProgramVersion, request) +
                           "\t<OfflineDecline>\r\n" + BuildEmvAidElements(record, 1) +
                           "\t</OfflineDecline>\r\n";
  return request.FrameEncrypted(BuildRStreamDocument(body));
}

}  // namespace qel
