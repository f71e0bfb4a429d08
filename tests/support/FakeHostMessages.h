#pragma once

#include <chrono>
#include <optional>
#include <string>

// What a fake processor host reads and writes, built here on its own (not with the
// server's builders and parser) so that a mistake shared with them cannot hide:
// the envelope with its two-byte length prefix, the kind of a host request, and the
// host reply in the layout of that kind. Free functions without state; safe from any
// thread.
namespace qel::test {

// What a fake processor host does with one connection.
struct HostBehaviour {
  enum class Action {
    kAnswer,             // reads the envelope and answers it after `delay`
    kNeverAnswer,        // reads the envelope, then holds the connection until the host stops
    kCutMidReply,        // reads the envelope, sends half of the reply's TLS record, closes the socket
    kCloseWithoutReply,  // reads the envelope, ends the TLS session (close notify) and closes
    kRekeyThenAnswer,    // reads the envelope, asks for new keys and sends the reply right behind that
    kRekeyForever,       // reads the envelope, then asks for new keys every `delay`, never answering
    kEndlessReply,       // reads the envelope, then sends reply bytes without end
  };
  enum class Outcome { kApprove, kDecline, kPartialApproval };

  Action action = Action::kAnswer;
  Outcome outcome = Outcome::kApprove;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds byte_gap{0};  // kAnswer: the reply goes out a byte at a time, this far apart
  int status_code = 0;  // the envelope's StatusCode; any other value is a gateway error
  std::string status_msg = "Success";
  std::string approved_amount = "500";  // of a partial approval, in cents
  std::string balance = "12345";        // of a balance inquiry, debit and EBT replies, in cents
  // Sent as the Payload as it is (not escaped) instead of the reply built for the request.
  std::optional<std::string> payload;

  static HostBehaviour Answer();
  static HostBehaviour Decline();
  static HostBehaviour PartialApproval(std::string approved_amount = "500");
  // Approves after the delay.
  static HostBehaviour Delay(std::chrono::milliseconds delay);
  static HostBehaviour Delay(int milliseconds) { return Delay(std::chrono::milliseconds(milliseconds)); }
  static HostBehaviour NeverAnswer();
  static HostBehaviour CutMidReply();
  static HostBehaviour CloseWithoutReply();
  // A reply envelope with this StatusCode and StatusMsg and an empty Payload.
  static HostBehaviour GatewayError(int status_code, std::string status_msg);
  static HostBehaviour ReplyWith(std::string payload);
  // Approves, sending the reply a byte at a time, byte_gap apart.
  static HostBehaviour Trickle(std::chrono::milliseconds byte_gap);
  // Asks for new keys (TLS 1.2: a HelloRequest; TLS 1.3: a key update the client must
  // answer) and approves in the same write.
  static HostBehaviour RekeyThenAnswer();
  static HostBehaviour RekeyForever(std::chrono::milliseconds period);
  static HostBehaviour EndlessReply();
};

// The reply layout a host request asks for; the values are those of the server's
// HostResponseKind.
enum class HostReplyLayout {
  kCredit = 0,
  kDebit = 1,
  kEbt = 3,
  kBatchSummary = 4,
  kBatchClose = 5,
  kReversal = 6
};

// What the message says about itself: its layout by the processing code after "D1C" in
// field 3 (a transaction type "A3"/"A1" is a batch, a duplicate-check character "3" a
// reversal form, an account type "98"/"96" EBT and "10"/"20"/"00" debit, anything else
// credit), and whether it is a balance inquiry (transaction type "31").
struct HostRequestKind {
  HostReplyLayout layout = HostReplyLayout::kCredit;
  bool balance_inquiry = false;
};
HostRequestKind KindOfHostRequest(const std::string& host_request);

// The host's reply to host_request for an answering behaviour (its outcome, amounts, or
// its own payload), stamped with the local time.
std::string BuildHostReply(const std::string& host_request, const HostBehaviour& behaviour);

// The value of the first <name>...</name> in text; empty when either tag is missing.
std::string XmlElementValue(const std::string& text, const std::string& name);
// text with &, < and > written as character references.
std::string XmlEscape(const std::string& text);

// The two-byte big-endian length prefix of a message of `total` bytes (the prefix
// included); only the low 16 bits of total are kept.
std::string LengthPrefix(std::size_t total);
// A request envelope as the server sends it: prefix, the BinaryMsgReq XML, client_ref
// (six digits) and the host request unchanged.
std::string BuildRequestEnvelope(const std::string& client_ref, const std::string& host_request);
// A reply envelope: prefix, then <StatusCode>, <StatusMsg> and <Payload> (escaped
// unless raw_payload).
std::string BuildReplyEnvelope(const std::string& payload, int status_code, const std::string& status_msg,
                               bool raw_payload = false);

}  // namespace qel::test
