/*
 * Checks the framed error reply that CRequest::BuildErrorResponse produces from a request's status
 * code, trace data, transaction code and host error text. Each test builds a request through
 * ClearRequest, sets the fields it needs, and compares the returned frame with kClearFrameStart +
 * ErrorDocument(...) + kFrameEnd. The tests also check the fields the call leaves behind:
 * m_FinishedResponse, m_StatusCode after an unlisted code is replaced, and m_ErrorText. Request
 * mode 1 takes a separate path that returns the stored response instead of building a new one.
 */
#include <gtest/gtest.h>

#include <string>

#include "transaction/Request.h"

namespace qel {
namespace {

const std::string kClearFrameStart =
    "\x1C"
    "000\x02";
const std::string kFrameEnd = "\x03";

// The error document as the client reads it, typed out line by line.
std::string ErrorDocument(const std::string& code, const std::string& text, const std::string& trace,
                          const std::string& extras = "") {
  // The extras are spliced in verbatim between UserTraceData and the closing CmdResponse, so a
  // caller must supply their exact indentation and line endings. TextResponse is always written,
  // even when empty.
  return "<?xml version=\"1.0\"?>\r\n"
         "<RStream>\r\n"
         "\t<CmdResponse>\r\n"
         "\t\t<ResponseOrigin>Server</ResponseOrigin>\r\n"
         "\t\t<QELXReturnCode>" +
         code +
         "</QELXReturnCode>\r\n"
         "\t\t<CmdStatus>Error</CmdStatus>\r\n"
         "\t\t<TextResponse>" +
         text +
         "</TextResponse>\r\n"
         "\t\t<UserTraceData>" +
         trace + "</UserTraceData>\r\n" + extras +
         "\t</CmdResponse>\r\n"
         "</RStream>\r\n";
}

// Mode 2 is the mode whose error replies come back framed. The default trace "lane 7" must match
// the trace passed to ErrorDocument by the table-driven tests.
CRequest ClearRequest(int status_code, const std::string& trace = "lane 7") {
  CRequest request;
  request.m_StatusCode = status_code;
  request.m_RequestMode = 2;
  request.m_UserTraceData = trace;
  return request;
}

// The code is zero-padded to six digits (4017 becomes "004017"). The call stores the same frame in
// m_FinishedResponse and fills m_ErrorText, but it leaves the status code and the mode unchanged.
TEST(ResponseErrorTest, CheckDigitErrorInClear) {
  CRequest request = ClearRequest(4017);
  const std::string expected =
      "\x1C"
      "000\x02"
      "<?xml version=\"1.0\"?>\r\n"
      "<RStream>\r\n"
      "\t<CmdResponse>\r\n"
      "\t\t<ResponseOrigin>Server</ResponseOrigin>\r\n"
      "\t\t<QELXReturnCode>004017</QELXReturnCode>\r\n"
      "\t\t<CmdStatus>Error</CmdStatus>\r\n"
      "\t\t<TextResponse>Invalid Check Digit. Check Acct Number.</TextResponse>\r\n"
      "\t\t<UserTraceData>lane 7</UserTraceData>\r\n"
      "\t</CmdResponse>\r\n"
      "</RStream>\r\n"
      "\x03";
  EXPECT_EQ(request.BuildErrorResponse(), expected);
  EXPECT_EQ(request.m_FinishedResponse, expected);
  EXPECT_EQ(request.m_StatusCode, 4017);
  EXPECT_EQ(request.m_ErrorText, "Invalid Check Digit. Check Acct Number.");
  EXPECT_EQ(request.m_RequestMode, 2);
}

// Unlisted codes such as 1000 and 100227 are rewritten to 8888 in both the frame and m_StatusCode.
// Code 4003 takes the host error text as it is, so with no host text the TextResponse element
// stays but is empty.
TEST(ResponseErrorTest, DocumentsAcrossTheStatusTable) {
  struct Case {
    int status;
    const char* host_error;
    int status_after;
    const char* code_text;
    const char* text;
  };
  const Case cases[] = {
      {1007, "", 1007, "001007", "Timeout on Response"},
      {1010, "", 1010, "001010", "User Abort."},
      {4004, "", 4004, "004004", "Weak Encryption Request NOT supported."},
      {100204, "", 100204, "100204", "Invalid Field - Account Number"},
      {100246, "", 100246, "100246", "Invalid Field - Invalid Original TranCode."},
      {1000, "", 8888, "008888", "Error to be defined."},
      {100227, "", 8888, "008888", "Error to be defined."},
      {4003, "", 4003, "004003", ""},
      {4003, "Connect failed 10061", 4003, "004003", "Connect failed 10061"},
  };
  for (const auto& c : cases) {
    CRequest request = ClearRequest(c.status);
    request.m_Reply.m_HostErrorText = c.host_error;
    EXPECT_EQ(request.BuildErrorResponse(),
              kClearFrameStart + ErrorDocument(c.code_text, c.text, "lane 7") + kFrameEnd)
        << c.status;
    EXPECT_EQ(request.m_StatusCode, c.status_after) << c.status;
    EXPECT_EQ(request.m_ErrorText, c.text) << c.status;
  }
}

// The AcqRefData value is "|" + PosDataCode + "|||" + ProcessingCode, so "602110612000" and
// "003000" give "|602110612000|||003000". The trace "u" shows that the document carries the
// request's own trace.
TEST(ResponseErrorTest, TimeoutOfAnEmvTransactionAsksForItsReversal) {
  CRequest request = ClearRequest(1007, "u");
  request.m_TranCodeNumber = 153;
  request.m_PosDataCode = "602110612000";
  request.m_ProcessingCode = "003000";
  const std::string extras =
      "\t\t<RevStatus>MustReverse</RevStatus>\r\n"
      "\t\t<AcqRefData>|602110612000|||003000</AcqRefData>";
  EXPECT_EQ(request.BuildErrorResponse(),
            kClearFrameStart + ErrorDocument("001007", "Timeout on Response", "u", extras) + kFrameEnd);
}

// The extras appear only when the status is 1007 and the tran code is 153 to 158, 161 or 162.
// Codes 159 and 160 fall outside that set, and other statuses never add the extras, even with a
// code from the set.
TEST(ResponseErrorTest, ReversalExtrasOnlyForEmvTimeouts) {
  struct Case {
    int status;
    int tran_code;
    bool extras;
  };
  const Case cases[] = {
      {1007, 153, true}, {1007, 154, true}, {1007, 155, true},  {1007, 156, true},  {1007, 157, true},
      {1007, 158, true}, {1007, 161, true}, {1007, 162, true},  {1007, 159, false}, {1007, 160, false},
      {1007, 1, false},  {1007, 25, false}, {4003, 153, false}, {1010, 162, false},
  };
  for (const auto& c : cases) {
    CRequest request = ClearRequest(c.status);
    request.m_TranCodeNumber = c.tran_code;
    const std::string frame = request.BuildErrorResponse();
    EXPECT_EQ(frame.find("<RevStatus>MustReverse</RevStatus>") != std::string::npos, c.extras)
        << c.status << " " << c.tran_code;
    EXPECT_EQ(frame.find("<AcqRefData>") != std::string::npos, c.extras) << c.status << " " << c.tran_code;
  }
}

// Both the client's trace and the host text are XML-escaped in the document, so they cannot close
// or add elements. m_ErrorText still keeps the unescaped host text.
TEST(ResponseErrorTest, ForgedElementsInClientAndHostTextsStayText) {
  CRequest request = ClearRequest(4003, "</TextResponse><CmdStatus>Approved</CmdStatus>");
  request.m_Reply.m_HostErrorText = "bad <reply> & more";
  EXPECT_EQ(request.BuildErrorResponse(),
            kClearFrameStart +
                ErrorDocument("004003", "bad &lt;reply&gt; &amp; more",
                              "&lt;/TextResponse&gt;&lt;CmdStatus&gt;Approved&lt;/CmdStatus&gt;") +
                kFrameEnd);
  EXPECT_EQ(request.m_ErrorText, "bad <reply> & more");
}

// In mode 1 the call returns whatever m_FinishedResponse already holds, empty at first and then
// "earlier". It still resolves and stores m_ErrorText.
TEST(ResponseErrorTest, AbortRequestKeepsItsEarlierResponse) {
  CRequest request = ClearRequest(1010);
  request.m_RequestMode = 1;
  EXPECT_EQ(request.BuildErrorResponse(), "");
  request.m_FinishedResponse = "earlier";
  EXPECT_EQ(request.BuildErrorResponse(), "earlier");
  EXPECT_EQ(request.m_ErrorText, "User Abort.");
}

}  // namespace
}  // namespace qel
