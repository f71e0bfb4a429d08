/*
 * Turns a raw client message into a validated CRequest. SetRequest stores the text and then calls
 * two steps in order. UnwrapRequest reads the mode character after the first FS, cuts the session
 * key token out of the text and decrypts the body. Parse then splits the clear body into key=value
 * fields and hands them, by TStream and TranType, to one of the Validate methods. Each step leaves
 * its outcome in m_StatusCode and m_RequestMode, which the later steps read. The session key token
 * kept here is used again by EncryptResponse for the reply.
 */
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "crypto/CryptoService.h"
#include "crypto/Dukpt.h"
#include "crypto/SessionKeyCache.h"
#include "foundation/ConfigStore.h"
#include "foundation/ControlChars.h"
#include "foundation/ParamIndex.h"
#include "foundation/SharedConstants.h"
#include "foundation/TextHelpers.h"
#include "platform/SecureWipe.h"
#include "transaction/Request.h"
#include "transaction/RequestValidateFields.h"
#include "transaction/StatusCodes.h"

namespace qel {
namespace {

namespace Names = SharedConstants::XmlFieldNames;
namespace Encrypted = SharedConstants::EncryptedFieldNames;

// Marker stored for requests whose mode character is 'Z'; those requests are otherwise decrypted
// and parsed like '2' and 'M'.
constexpr char kRequestMarker[] = "Request +>";
// Upper bound on a client-sent merchant id, checked only when multiple merchant ids are enabled.
constexpr std::size_t kMaxMultiMerchantIdLength = 22;
constexpr std::size_t kMemoLength = 40;

// The card-data decryption answers with the field errors of the block and the key.
static_assert(kDukptBadData == StatusCode::kInvalidEncryptedBlock);
static_assert(kDukptBadKsn == StatusCode::kInvalidEncryptedKey);

// The session key token as the key blob bytes; false for an empty or odd-length token.
bool DecodeSessionKey(const std::string& token, std::vector<std::uint8_t>& blob) {
  // Each byte takes two hex characters, so "0A1B" yields two bytes; an odd count cannot be split
  // into pairs.
  if (token.empty() || token.size() % 2 != 0) return false;
  const CHexConverter hex;
  blob.resize(token.size() / 2);
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = hex.HexPairToByte(token[2 * i], token[2 * i + 1]);
  return true;
}

// The clear body split at FS into key=value fields; a field without '=' is ignored and
// a later field replaces an earlier one of the same key.
CRequest::FieldMap SplitFields(const std::string& body) {
  CRequest::FieldMap fields;
  std::string field;
  const auto store = [&fields, &field] {
    // Only the first '=' splits, so a value keeps any later '='. For example "A=1<FS>B<FS>A=2"
    // gives {A: "2"}, and "B" is dropped because it has no '='.
    if (const std::size_t separator = field.find('='); separator != std::string::npos) {
      fields[field.substr(0, separator)] = field.substr(separator + 1);
    }
    field.clear();
  };
  for (char c : body) {
    if (c == ControlChars::kFS) {
      store();
    } else {
      field += c;
    }
  }
  // The last field has no trailing FS, so it is stored here.
  if (!field.empty()) store();
  return fields;
}

// The track data between the first ';' and the first '?' after it, without either
// character (an empty span is empty track data); nothing when there is no such span.
std::optional<std::string> TrackFromCardData(const std::string& clear) {
  const std::size_t start = clear.find(';');
  if (start == std::string::npos) return std::nullopt;
  // Searching from start + 1 makes the '?' come after the ';', so "x;1234=5678?y" gives
  // "1234=5678".
  const std::size_t end = clear.find('?', start + 1);
  if (end == std::string::npos) return std::nullopt;
  std::string track = clear.substr(start + 1, end - start - 1);
  // Any further ';' inside the span is removed as well.
  std::erase(track, ';');
  return track;
}

// Encrypted card data: the card fields of the request come only from the decrypted block.
bool ReadEncryptedCardData(CRequest& request, CRequest::FieldMap& fields) {
  // Precondition: ParseFields calls this only when EncryptedFormat is present, so format is not
  // null here.
  const std::string* format = FindField(fields, Encrypted::kEncryptedFormat);
  namespace Formats = SharedConstants::EncryptedFormats;
  if (*format != Formats::kUniMagIIQel && *format != Formats::kUniMagSecureMagQel) {
    return Refuse(request, StatusCode::kInvalidEncryptedFormat);
  }
  const std::string* block = FindField(fields, Encrypted::kEncryptedBlock);
  if (block == nullptr) return Refuse(request, StatusCode::kInvalidEncryptedBlock);
  const std::string* ksn = FindField(fields, Encrypted::kEncryptedKey);
  if (ksn == nullptr) return Refuse(request, StatusCode::kInvalidEncryptedKey);
  // Card fields sent in clear are dropped before decryption. When the decrypted data has no track
  // span, the request therefore ends up with no Track2 at all.
  fields.erase(Names::kAcctNo);
  fields.erase(Names::kExpDate);
  fields.erase(Names::kTrack2);
  std::string clear;
  int error_code = 0;
  // On failure the service's error code is passed straight to Refuse; the static_asserts keep its
  // block and KSN codes equal to the matching field status codes.
  if (!g_cryptoService.DecryptCardData(*block, *ksn, clear, error_code)) return Refuse(request, error_code);
  std::optional<std::string> track = TrackFromCardData(clear);
  // The clear card data is wiped as soon as the track has been copied out of it.
  SecureWipe(clear);
  if (track) fields[Names::kTrack2] = std::move(*track);
  return true;
}

// The request's own merchant id, or the configured one when the merchant uses one id only.
bool ReadMerchantId(CRequest& request, const std::string& merchant_id) {
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  // Unless multiple merchant ids are enabled with "Y", the configured id replaces whatever the
  // client sent, and the client's value is not length-checked.
  if (params.GetValue(ParamIndex::kUseMultipleMerchantIds) != "Y") {
    request.m_MerchantID = params.GetValue(ParamIndex::kMerchantId);
    return true;
  }
  // Accepted lengths are 1 to 22 characters.
  if (merchant_id.empty() || merchant_id.size() > kMaxMultiMerchantIdLength) {
    return Refuse(request, StatusCode::kInvalidMerchantId);
  }
  request.m_MerchantID = merchant_id;
  return true;
}

// Optional fields shared by all request types. Each one is set only when its key is present, so
// the boolean flags keep the false that ParseFields gave them otherwise. Memo is shortened to
// kMemoLength by FirstChars.
void ReadOptionalCommonFields(CRequest& request, const CRequest::FieldMap& fields) {
  if (const std::string* value = FindField(fields, Names::kOriginalDate)) request.m_OriginalDate = *value;
  if (const std::string* value = FindField(fields, Names::kOriginalTime)) request.m_OriginalTime = *value;
  if (const std::string* value = FindField(fields, Names::kMemo))
    request.m_Memo = FirstChars(*value, kMemoLength);
  if (const std::string* value = FindField(fields, Names::kDuplicate)) {
    request.m_DuplicateOverride = *value == SharedConstants::TranCodes::kOverride;
  }
  if (const std::string* value = FindField(fields, Names::kAcqRefData)) {
    request.m_AcqRefData = UnderscoresToBlanks(*value);
  }
  if (const std::string* value = FindField(fields, Names::kAccountSource)) {
    request.m_Contactless = *value == SharedConstants::AccountSources::kContactless;
  }
  if (const std::string* value = FindField(fields, Names::kPartialAuth)) {
    request.m_PartialAuthAllowed = *value == SharedConstants::EncryptedFormats::kAllow;
  }
}

}  // namespace

CRequest& CRequest::SetRequest(const std::string& text) {
  m_RequestText = text;
  UnwrapRequest();
  Parse();
  return *this;
}

void CRequest::UnwrapRequest() {
  // This is the default outcome for text that never reaches a known mode character. An encrypted
  // request keeps this status until ParseFields sets kAccepted.
  m_StatusCode = StatusCode::kUnrecognisedFormat;
  const std::size_t fs = m_RequestText.find(ControlChars::kFS);
  if (fs == std::string::npos) {
    // Without an FS the whole text is echoed back as user trace data, and the mode is left as it
    // was.
    m_UserTraceData = m_RequestText;
    return;
  }
  m_UserTraceData = m_RequestText.substr(0, fs);
  const std::size_t stx = m_RequestText.find(ControlChars::kSTX);
  if (stx == std::string::npos) {
    // Without an STX the whole text again becomes the trace data.
    m_UserTraceData = m_RequestText;
    return;
  }
  // At least two characters must follow the FS; with fewer, the mode is left unchanged and the
  // status stays kUnrecognisedFormat.
  if (m_RequestText.size() - fs - 1 < 2) return;
  // The character right after the FS selects the mode. '0', '1' and 'E' are answered in clear with
  // their own status, and 'A' is an abort. '2', 'M' and 'Z' are decrypted. Any other character is
  // answered in clear with kUnrecognisedFormat.
  switch (m_RequestText[fs + 1]) {
    case '0':
      m_StatusCode = StatusCode::kClearText;
      m_RequestMode = RequestMode::kClear;
      return;
    case '1':
      m_StatusCode = StatusCode::kOldClient;
      m_RequestMode = RequestMode::kClear;
      return;
    case 'E':
      m_StatusCode = StatusCode::kWeakEncryption;
      m_RequestMode = RequestMode::kClear;
      return;
    case 'A':
      m_RequestMode = RequestMode::kAbort;
      return;
    case 'Z':
      m_RequestMarker = kRequestMarker;
      [[fallthrough]];
    case '2':
    case 'M': {
      m_RequestMode = RequestMode::kEncrypted;
      std::string clear;
      // The body starts after the STX found before the token was cut out of the text.
      if (!ExtractSessionKey(m_RequestText) ||
          !DecryptBody(stx + 1 < m_RequestText.size() ? m_RequestText.substr(stx + 1) : std::string(),
                       clear)) {
        // A missing token or a failed decryption turns the request into a clear answer with
        // kDecryptFailed.
        m_RequestMode = RequestMode::kClear;
        m_StatusCode = StatusCode::kDecryptFailed;
        return;
      }
      // From here on m_RequestText holds the decrypted body that ParseFields splits; the wrapped
      // text is not kept.
      m_RequestText = std::move(clear);
      return;
    }
    default:
      m_RequestMode = RequestMode::kClear;
      return;
  }
}

void CRequest::Parse() {
  // Only requests still in encrypted mode after unwrapping are parsed; clear and abort requests
  // keep the status UnwrapRequest gave them.
  if (m_RequestMode != RequestMode::kEncrypted) return;
  ParseFields();
  // A request that parsing left with no tran code number is switched to clear mode, so it is
  // answered with an error response instead of being processed further.
  if (m_TranCodeNumber == TranCodeNumber::kNone) m_RequestMode = RequestMode::kClear;
}

void CRequest::ParseFields() {
  // The flags are reset first because the later steps only set them when a field is present.
  m_TrackDataGiven = m_AddressGiven = m_DuplicateOverride = m_CVVGiven = m_TaxDataGiven = m_Contactless =
      m_PartialAuthAllowed = false;
  // Each failed check below calls Refuse with its own code and returns, so the first failure ends
  // parsing.
  m_StatusCode = StatusCode::kAccepted;
  FieldMap fields = SplitFields(m_RequestText);

  const std::string* t_stream = FindField(fields, SharedConstants::XmlElementNames::kTStream);
  if (t_stream == nullptr) {
    Refuse(*this, StatusCode::kTStreamMissing);
    return;
  }
  // Only Admin and Transaction are accepted as TStream values.
  const bool admin = *t_stream == SharedConstants::XmlElementNames::kAdmin;
  if (!admin && *t_stream != SharedConstants::XmlElementNames::kTransaction) {
    Refuse(*this, StatusCode::kInvalidTStream);
    return;
  }
  m_TStream = *t_stream;

  const std::string* merchant_id = FindField(fields, Names::kMerchantID);
  if (merchant_id == nullptr) {
    Refuse(*this, StatusCode::kMerchantIdMissing);
    return;
  }
  // The client's value is stored first. ReadMerchantId may then replace it with the configured id,
  // or refuse it and leave it as sent.
  m_MerchantID = *merchant_id;
  if (!ReadMerchantId(*this, *merchant_id)) return;
  ReadOptionalCommonFields(*this, fields);

  const std::string* client_id = FindField(fields, Names::kClientID);
  if (client_id == nullptr) {
    Refuse(*this, StatusCode::kClientIdMissing);
    return;
  }
  m_ClientID = *client_id;
  const std::string* tran_type = FindField(fields, Names::kTranType);
  // Admin requests skip the TranType, InvoiceNo, RefNo and card checks below.
  if (admin) {
    (void)ValidateAdmin(fields);  // the outcome is m_StatusCode
    return;
  }
  if (tran_type == nullptr) {
    Refuse(*this, StatusCode::kInvalidTranType);
    return;
  }
  // InvoiceNo and RefNo only need to be present here; their values are not checked at this point.
  if (FindField(fields, Names::kInvoiceNo) == nullptr) {
    Refuse(*this, StatusCode::kInvoiceNoMissing);
    return;
  }
  if (FindField(fields, Names::kRefNo) == nullptr) {
    Refuse(*this, StatusCode::kRefNoMissing);
    return;
  }
  // Encrypted card data is decrypted before dispatch, so the Track2 it yields replaces the clear
  // card fields the validators would otherwise read.
  if (FindField(fields, Encrypted::kEncryptedFormat) != nullptr && !ReadEncryptedCardData(*this, fields))
    return;
  const std::string& type = *tran_type;
  namespace Types = SharedConstants::TranTypes;
  if (type == Types::kCredit) {
    (void)ValidateCredit(fields);  // the outcome is m_StatusCode
  } else if (type == Types::kEMVCredit) {
    // EMV fields are read first; validation runs only when they were read successfully.
    if (ReadEmvFields(fields)) (void)ValidateEmvCredit(fields);  // the outcome is m_StatusCode
  } else if (type == Types::kDebit) {
    (void)ValidateDebit(fields);  // the outcome is m_StatusCode
  } else if (type == Types::kEBT) {
    (void)ValidateEbt(fields);  // the outcome is m_StatusCode
  } else {
    Refuse(*this, StatusCode::kInvalidTranType);
  }
}

// The token lies between DC1 and DC2, and both markers and the token are erased from the text. For
// example "a<DC1>0A1B<DC2>b" becomes "ab" with token "0A1B". The token is cleared first, so a
// failure leaves it empty.
bool CRequest::ExtractSessionKey(std::string& text) {
  m_SessionKeyToken.clear();
  const std::size_t start = text.find(ControlChars::kDC1);
  if (start == std::string::npos) return false;
  const std::size_t end = text.find(ControlChars::kDC2, start + 1);
  if (end == std::string::npos) return false;
  m_SessionKeyToken = text.substr(start + 1, end - start - 1);
  text.erase(start, end - start + 1);
  return true;
}

// The token is decoded to key blob bytes, and the hex body is decrypted with that imported key.
// The key goes through session_keys_ when one is set and through the global crypto service
// otherwise.
bool CRequest::DecryptBody(const std::string& body_hex, std::string& clear_text) {
  std::vector<std::uint8_t> blob;
  if (!DecodeSessionKey(m_SessionKeyToken, blob)) return false;
  return session_keys_ != nullptr
             ? session_keys_->DecryptWithImportedKey(blob.data(), blob.size(), body_hex, clear_text)
             : g_cryptoService.DecryptWithImportedKey(blob.data(), blob.size(), body_hex, clear_text);
}

// Uses the same token and key source as DecryptBody, so a request whose token cannot be decoded
// cannot be answered encrypted; the result comes back as hex text.
bool CRequest::EncryptResponse(const std::string& document, std::string& hex_text) {
  std::vector<std::uint8_t> blob;
  if (!DecodeSessionKey(m_SessionKeyToken, blob)) return false;
  return session_keys_ != nullptr
             ? session_keys_->EncryptWithImportedKey(blob.data(), blob.size(), hex_text, document)
             : g_cryptoService.EncryptWithImportedKey(blob.data(), blob.size(), hex_text, document);
}

}  // namespace qel
