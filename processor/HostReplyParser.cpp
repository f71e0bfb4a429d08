/*
 * Turns the host's reply text into the request's reply block. ParseHostResponse first clears the
 * approval, capture and admin flags, then splits the text at FS and ETX into numbered fields and
 * hands them to the layout reader for the request's HostResponseKind, and finally finishes the
 * answer. A parameter download skips the split and is answered from the built-in EMV parameters.
 * IsApprovedAnswer runs the same parse on a local copy, so the caller's request stays as it was.
 */
#include "processor/HostReplyParser.h"

#include "foundation/ControlChars.h"
#include "processor/EmvTables.h"
#include "processor/HostReplyLayouts.h"
#include "transaction/StatusCodes.h"

namespace qel {
namespace {

constexpr char kParamDownloadText[] = "SUCCESS";

// Either FS or ETX ends a field, and the trailing '\0' makes the array a C string of separator
// characters.
constexpr char kReplySeparators[] = {ControlChars::kFS, ControlChars::kETX, '\0'};

void AnswerParamDownload(CRequest& request, const EmvReportOptions& report_options) {
  request.m_Reply.m_AdminReply.m_AdminText = kParamDownloadText;
  request.m_Reply.m_AdminSuccess = true;
  // Order is parameters loaded, then the answer finished, then the report written, so the report
  // is the last step.
  LoadEmvParameters(request);
  request.FinishResponse({});
  (void)WriteEmvParameterReport(request, report_options);  // the answer goes out whatever the report's fate
}

}  // namespace

HostReplyFields SplitHostReply(const std::string& reply) {
  HostReplyFields fields;
  SplitToMapAtAny(kReplySeparators, reply, fields);
  return fields;
}

std::string ReplaceControlChars(const std::string& text, char replacement) {
  std::string result = text;
  for (char& c : result) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80) c = replacement;
  }
  return result;
}

void ParseHostResponse(CRequest& request, const EmvReportOptions& report_options) {
  CRequestReply& reply = request.m_Reply;
  // These are cleared before any reading. A reply that lacks the approval fields, or has an
  // unknown kind, therefore never keeps an approval from an earlier parse of the same record.
  reply.m_Approved = false;
  reply.m_Captured = false;
  reply.m_AdminSuccess = false;
  if (request.m_HostResponseKind == HostResponseKind::kEmvParamDownload) {
    AnswerParamDownload(request, report_options);
    return;
  }
  const HostReplyFields fields = SplitHostReply(reply.m_HostReplyText);
  switch (request.m_HostResponseKind) {
    case HostResponseKind::kCredit:
      ReadCreditReply(request, fields);
      break;
    case HostResponseKind::kDebit:
    case HostResponseKind::kEbt:
      ReadDebitEbtReply(request, fields);
      break;
    case HostResponseKind::kReversal:
      ReadReversalReply(request, fields);
      break;
    case HostResponseKind::kBatchSummary:
    case HostResponseKind::kBatchClose:
      ReadBatchReply(request, fields);
      break;
    // An unknown kind returns through the clear error response and never reaches FinishResponse.
    default:
      request.m_StatusCode = StatusCode::kUnparseableReply;
      request.m_RequestMode = RequestMode::kClear;
      request.BuildErrorResponse();
      return;
  }
  request.FinishResponse({});
}

bool IsApprovedAnswer(const CRequest& request) {
  if (request.m_RequestState != RequestState::kAnsweredIp && request.m_RequestState != RequestState::kAnsweredDial) {
    return false;
  }
  if (request.m_HostResponseKind == HostResponseKind::kEmvParamDownload ||
      request.m_TranCodeNumber == TranCodeNumber::kTimeoutReversal) {
    return false;
  }
  // Parsing writes into the reply block, so it runs on a copy. The default report_options is
  // harmless here because a parameter download was turned away above.
  CRequest copy = request;
  ParseHostResponse(copy);
  return copy.m_Reply.m_Approved;
}

}  // namespace qel
