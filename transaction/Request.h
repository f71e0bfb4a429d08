#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

#include "transaction/EmvParameterSet.h"
#include "transaction/RequestCodes.h"
#include "transaction/StatusCodes.h"

namespace qel {

class CSessionKeyCache;

// The administrative part of a host reply (BatchSummary, BatchClose). All texts.
struct CAdminReply {
  std::string m_AdminText;
  std::string m_TranDate;
  std::string m_TranTime;
  std::string m_RefNo;  // nothing fills it; stays empty
  std::string m_BatchNo;
  std::string m_BatchItemCount;
  std::string m_NetBatchTotal;
  std::string m_CreditPurchaseCount;
  std::string m_CreditPurchaseAmount;
  std::string m_CreditReturnCount;
  std::string m_CreditReturnAmount;
  std::string m_DebitPurchaseCount;
  std::string m_DebitPurchaseAmount;
  std::string m_DebitReturnCount;
  std::string m_DebitReturnAmount;
  std::string m_ControlNo;

  bool operator==(const CAdminReply&) const = default;
};

// What the host link and the host reply parser learn about a request.
struct CRequestReply {
  bool m_Approved = false;
  bool m_Captured = false;
  bool m_AdminSuccess = false;
  std::string m_HostRequestText;  // the FS-separated processor message
  std::string m_HostReplyText;    // the processor's reply as received
  std::string m_AuthCode;
  std::string m_RefNo;
  std::string m_HostErrorText;  // why the host link failed
  std::string m_TextResponse;
  std::string m_CVVResult;
  std::string m_AVSResult;
  std::string m_Balance;
  std::string m_CreditBalance;  // digits
  std::string m_AcqRefData;     // the five-token reference built from the reply
  std::string m_TranDate;
  std::string m_TranTime;
  std::string m_EMVResult;
  CAdminReply m_AdminReply;
  CEmvParameterSet m_EmvParameters;

  bool operator==(const CRequestReply&) const = default;
};

// The batch totals a BatchClose request sends; amounts are digits, the rest as sent.
struct CBatchTotals {
  std::string m_BatchNo;
  std::string m_BatchItemCount;
  std::string m_CreditPurchaseCount;
  std::string m_CreditPurchaseAmount;
  std::string m_CreditReturnCount;
  std::string m_CreditReturnAmount;
  std::string m_DebitPurchaseCount;
  std::string m_DebitPurchaseAmount;
  std::string m_DebitReturnCount;
  std::string m_DebitReturnAmount;

  bool operator==(const CBatchTotals&) const = default;
};

// Every field of a request that travels with a copy of it. Amounts of the request are
// digit texts in cents.
struct CRequestRecord {
  // Request and control fields.
  std::string m_SessionKeyToken;   // the client's session key blob as hex
  std::string m_TStream;           // "Transaction" or "Admin"
  std::string m_UserTraceData;     // echoed in every answer
  std::string m_RequestText;       // raw request; the clear body once decrypted
  std::string m_FinishedResponse;  // the framed answer for the client
  std::int32_t m_StatusCode = StatusCode::kNew;
  std::string m_ErrorText;  // text of the last error response built
  std::int32_t m_TranCodeNumber = TranCodeNumber::kNone;
  std::int32_t m_OriginalTranCode = TranCodeNumber::kNone;  // what a reversal reverses
  std::string m_TranCodeName = "INVALID";
  std::int32_t m_HostResponseKind = HostResponseKind::kUnset;
  std::int32_t m_RequestState = RequestState::kNone;
  std::int32_t m_RequestMode = RequestMode::kClear;
  std::string m_AuthCode;
  std::string m_RefNo;
  std::string m_InvoiceNo;
  std::string m_VoucherNo;
  std::string m_ClientAddress;  // peer text of the receiving client connection

  // Card data.
  std::string m_AcctNo;
  std::string m_ExpDate;  // MMYY
  std::string m_Track2;
  std::string m_CardType;
  std::string m_PINBlock;
  std::string m_DervdKey;
  std::string m_Address;
  std::string m_Zip;
  std::string m_CustomerCode;
  std::string m_AcqRefData;  // as the client sent it back, '_' turned into blanks
  std::string m_CVVData;
  std::string m_EMVAppID;
  std::string m_MerchantID;

  // Amounts and further transaction fields.
  std::string m_Authorize;
  std::string m_CashBack;
  std::string m_Gratuity;
  std::string m_Purchase;
  std::string m_Tax;
  std::string m_RequestedAuthorize;  // the client's own Authorize, when valid
  std::string m_SequenceNo;
  std::string m_SelectionCode;  // account type code
  std::string m_OriginalDate;
  std::string m_OriginalTime;
  std::string m_FSAPrescription;
  std::string m_FSAVision;
  std::string m_FSADental;
  std::string m_FSAClinical;
  std::string m_EMVData;
  std::string m_EMVEntrySource;
  std::string m_PosDataCode;     // the one put into the host message
  std::string m_ProcessingCode;  // the one put into the host message

  // Flags.
  bool m_TrackDataGiven = false;
  bool m_AddressGiven = false;
  bool m_DuplicateOverride = false;
  bool m_CVVGiven = false;
  bool m_TaxDataGiven = false;
  bool m_Contactless = false;
  bool m_PartialAuthAllowed = false;

  // Operator fields.
  std::string m_OperatorID;
  std::string m_Memo;

  CRequestReply m_Reply;
  CBatchTotals m_BatchTotals;

  // Queue fields.
  std::time_t m_DispatchTime = 0;  // when the dispatcher handed it to a worker
  std::int32_t m_StoreId = -1;     // -1 until a store takes it
  std::int32_t m_ReversalAttemptCount = 0;
  std::string m_ReversedSale;  // a timeout reversal: the names of the sale it reverses (SaleNamesText)
  std::int32_t m_DialRetry = 0;  // a dial attempt may be retried once
  std::string m_ClientID;

  bool operator==(const CRequestRecord&) const = default;
};

// The transaction object: one plain value that carries one client request through the
// server. Copies are deep and complete except for the request marker text and the
// session-key cache, which stay with the object they were set on (a copy starts without
// them). Not synchronised: one
// thread uses a CRequest at a time, and threads hand requests over only as copies
// through a CTransactionStore.
class CRequest : public CRequestRecord {
 public:
  CRequest() = default;
  CRequest(const CRequest& other);
  CRequest& operator=(const CRequest& other);
  ~CRequest() = default;

  std::string GetClientAddress() const;
  std::string GetResponse() const;
  std::string GetRequestText() const;

  // Request intake: framing, decryption, field parsing and validation. Each check that
  // fails sets the status code and leaves TranCodeNumber 0.
  using FieldMap = std::map<std::string, std::string>;  // key=value fields of the clear body
  CRequest& SetRequest(const std::string& text);
  void UnwrapRequest();
  void Parse();
  void ParseFields();
  [[nodiscard]] bool ExtractSessionKey(std::string& text);
  [[nodiscard]] bool DecryptBody(const std::string& body_hex, std::string& clear_text);
  [[nodiscard]] bool EncryptResponse(const std::string& document, std::string& hex_text);
  [[nodiscard]] bool ValidateAdmin(const FieldMap& fields);
  [[nodiscard]] bool ValidateCredit(const FieldMap& fields);
  [[nodiscard]] bool ReadEmvFields(const FieldMap& fields);
  [[nodiscard]] bool ValidateEmvCredit(const FieldMap& fields);
  [[nodiscard]] bool ValidateDebit(const FieldMap& fields);
  [[nodiscard]] bool ValidateEbt(const FieldMap& fields);

  // Answers. Each exit stores the finished frame in the record and returns a copy of it.
  // The error document of the status code (8888 for an unlisted one), finished as below.
  std::string BuildErrorResponse();
  // Mode 0: the RStream, logged, encrypted and framed (clear 4020 answer and mode 2 when
  // encryption fails); mode 2: the document framed in clear; other modes: nothing built.
  std::string FinishResponse(const std::string& document);
  // The clear document encrypted and framed; when encryption fails, mode 2 and the clear
  // 4020 error document framed instead. Stores nothing in the record's finished response.
  std::string FrameEncrypted(const std::string& clear_document);
  std::string BuildRStream();              // the clear RStream document of the host reply
  std::string BuildTranResponse();         // fills blank AuthCode/RefNo from the request first
  std::string BuildAdminResponse() const;  // renders the EMV parameter set as it stands
  // "Checking" for selection code "20", "Savings" for "10", else empty.
  std::string AccountTypeText() const;

  std::string m_RequestMarker;  // "Request +>" for requests framed with 'Z'; never copied

  // Session keys for DecryptBody and EncryptResponse come from this cache (null: each
  // call unwraps its own). The cache must outlive the object's use of it; never copied.
  void UseSessionKeyCache(CSessionKeyCache* cache) { session_keys_ = cache; }

 private:
  CSessionKeyCache* session_keys_ = nullptr;
};

}  // namespace qel
