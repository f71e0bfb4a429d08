/*
 * Builds the fake host's side of an exchange. It splits a host request on the field separator,
 * classifies the request by the code in field 3, and assembles a reply in that layout from a
 * HostBehaviour; it also wraps messages in XML envelopes with a length prefix. Each behaviour
 * factory starts from the defaults and changes one field, so a test that wants other combinations
 * edits the struct itself. Replies carry back the request's field 1 and store id, together with a
 * timestamp from the local clock, so their text differs between runs.
 */
#include "tests/support/FakeHostMessages.h"

#include <cstdio>
#include <ctime>
#include <vector>

namespace qel::test {
namespace {

constexpr char kFS = 0x1C;

std::vector<std::string> SplitFields(const std::string& text) {
  // Starting with one field means empty text gives one empty field and n separators give n+1
  // fields; adjacent separators give empty fields, so "a", FS, FS, "b" splits into "a", "" and
  // "b".
  std::vector<std::string> fields(1);
  for (const char c : text) {
    if (c == kFS) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// This is the inverse of SplitFields: joining the split of any text gives back the same text.
std::string JoinWithFs(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += kFS;
    text += fields[i];
  }
  return text;
}

// Field `number` (from 1), or empty.
std::string Field(const std::vector<std::string>& fields, std::size_t number) {
  return number >= 1 && number <= fields.size() ? fields[number - 1] : std::string();
}

// The local time as YYMMDDhhmmss.
std::string Stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  // strftime writes a four-digit year; dropping the first two characters leaves the two-digit
  // year.
  return std::string(text).substr(2);
}

std::string Digits(long long value, int width) {
  char text[32];
  // Values are zero-padded to width but never truncated, so Digits(12345, 12) gives
  // "000000012345".
  std::snprintf(text, sizeof text, "%0*lld", width, value);
  return text;
}

// Only the leading digits are read, so "12a3" gives 12, and "" or "-5" gives 0.
long long Number(const std::string& text) {
  long long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// What the request says about itself that the reply repeats: field 1 and the store id.
struct Echo {
  std::string field1;
  std::string store_id;  // six digits
};

std::string CreditReply(const Echo& echo, const HostBehaviour& behaviour, bool balance_inquiry) {
  const bool declined = behaviour.outcome == HostBehaviour::Outcome::kDecline;
  const bool partial = behaviour.outcome == HostBehaviour::Outcome::kPartialApproval;
  // The last three characters of the stamp field are 005 for a decline, 010 for a partial approval
  // and 000 otherwise.
  const std::string code = declined ? "005" : partial ? "010" : "000";
  std::string reference = "REF" + echo.store_id;
  if (balance_inquiry) {
    // An additional-amount group: account type, amount type 02, currency, credit sign,
    // the balance in cents; a tag letter ends the groups.
    reference = "k0002840C" + Digits(Number(behaviour.balance), 12) + "a";
  }
  // The approval code is "A" followed by the last five digits of the store id, so store id 123456
  // gives A23456; a declined reply leaves it empty.
  return JoinWithFs({echo.field1, declined ? "DECLINE" : "APPROVAL", "", "R" + echo.store_id, "",
                     Stamp() + code, "Y", declined ? "" : "A" + echo.store_id.substr(1),
                     partial ? behaviour.approved_amount : "", "", reference, "", "M", "", ""});
}

std::string DebitOrEbtReply(const Echo& echo, const HostBehaviour& behaviour) {
  const bool declined = behaviour.outcome == HostBehaviour::Outcome::kDecline;
  const bool partial = behaviour.outcome == HostBehaviour::Outcome::kPartialApproval;
  // The reply always has 21 fields, and any field not set below stays empty.
  std::vector<std::string> fields(21);
  fields[0] = echo.field1;
  fields[1] = declined ? "DECLINE" : "APPROVAL";
  fields[3] = "R" + echo.store_id;
  fields[5] = Stamp() + (declined ? "005" : partial ? "010" : "000");
  fields[6] = partial ? behaviour.approved_amount : "";
  fields[19] = Digits(Number(behaviour.balance), 12);  // a food stamp card's balance
  fields[20] = fields[19];                             // any other card's balance
  return JoinWithFs(fields);
}

// The batch totals: for a BatchClose those the request sent (its fields 8 to 17), for
// a BatchSummary none.
std::string BatchReply(const Echo& echo, const std::vector<std::string>& request,
                       const HostBehaviour& behaviour, bool close) {
  const bool declined = behaviour.outcome == HostBehaviour::Outcome::kDecline;
  std::vector<std::string> totals(8, "0");
  std::string items = "0", batch = "0001";
  if (close) {
    // Totals come from request fields 8 to 15, the item count from field 16 and the batch number
    // from field 17; a missing field reads as empty.
    for (std::size_t i = 0; i < totals.size(); ++i) totals[i] = Field(request, 8 + i);
    items = Field(request, 16);
    batch = Field(request, 17);
  }
  // The net is request field 9 minus field 11 plus field 13 minus field 15: 1000, 200, 50 and 0
  // give 850. A summary has all-zero totals and a net of 0.
  const long long net = Number(totals[1]) - Number(totals[3]) + Number(totals[5]) - Number(totals[7]);
  std::vector<std::string> fields = {
      echo.field1, (declined ? "105" : "000") + Stamp() + (declined ? " BATCH DECLINED" : " BATCH OK"), batch,
      items, std::to_string(net)};
  fields.insert(fields.end(), totals.begin(), totals.end());
  fields.push_back("CTRL" + echo.store_id);
  return JoinWithFs(fields);
}

std::string ReversalReply(const Echo& echo, const HostBehaviour& behaviour) {
  const bool declined = behaviour.outcome == HostBehaviour::Outcome::kDecline;
  // A reversal reply has just three fields: the echoed field 1, the result word and the stamp with
  // its code.
  return JoinWithFs({echo.field1, declined ? "DECLINE" : "REVERSED", Stamp() + (declined ? "005" : "000")});
}

}  // namespace

// A default-constructed behaviour answers at once with an approval, using the default status and
// amounts.
HostBehaviour HostBehaviour::Answer() { return {}; }

HostBehaviour HostBehaviour::Decline() {
  HostBehaviour behaviour;
  behaviour.outcome = Outcome::kDecline;
  return behaviour;
}

HostBehaviour HostBehaviour::PartialApproval(std::string approved_amount) {
  HostBehaviour behaviour;
  behaviour.outcome = Outcome::kPartialApproval;
  behaviour.approved_amount = std::move(approved_amount);
  return behaviour;
}

HostBehaviour HostBehaviour::Delay(std::chrono::milliseconds delay) {
  HostBehaviour behaviour;
  behaviour.delay = delay;
  return behaviour;
}

HostBehaviour HostBehaviour::NeverAnswer() {
  HostBehaviour behaviour;
  behaviour.action = Action::kNeverAnswer;
  return behaviour;
}

HostBehaviour HostBehaviour::CutMidReply() {
  HostBehaviour behaviour;
  behaviour.action = Action::kCutMidReply;
  return behaviour;
}

HostBehaviour HostBehaviour::CloseWithoutReply() {
  HostBehaviour behaviour;
  behaviour.action = Action::kCloseWithoutReply;
  return behaviour;
}

HostBehaviour HostBehaviour::GatewayError(int status_code, std::string status_msg) {
  HostBehaviour behaviour;
  behaviour.status_code = status_code;
  behaviour.status_msg = std::move(status_msg);
  return behaviour;
}

HostBehaviour HostBehaviour::ReplyWith(std::string payload) {
  HostBehaviour behaviour;
  behaviour.payload = std::move(payload);
  return behaviour;
}

HostBehaviour HostBehaviour::Trickle(std::chrono::milliseconds byte_gap) {
  HostBehaviour behaviour;
  behaviour.byte_gap = byte_gap;
  return behaviour;
}

HostBehaviour HostBehaviour::RekeyThenAnswer() {
  HostBehaviour behaviour;
  behaviour.action = Action::kRekeyThenAnswer;
  return behaviour;
}

HostBehaviour HostBehaviour::RekeyForever(std::chrono::milliseconds period) {
  HostBehaviour behaviour;
  behaviour.action = Action::kRekeyForever;
  // The period is stored in delay, which kRekeyForever reads as the interval between key requests.
  behaviour.delay = period;
  return behaviour;
}

HostBehaviour HostBehaviour::EndlessReply() {
  HostBehaviour behaviour;
  behaviour.action = Action::kEndlessReply;
  return behaviour;
}

HostRequestKind KindOfHostRequest(const std::string& host_request) {
  HostRequestKind kind;
  const std::string field3 = Field(SplitFields(host_request), 3);
  // Any text in field 3 that lacks the D1C prefix leaves the defaults: a credit layout and no
  // balance inquiry.
  if (field3.compare(0, 3, "D1C") != 0) return kind;
  // Six characters; fewer in a reversal built from a short reference, and followed by
  // twelve zeros in the debit and EBT reversal.
  const std::string code = field3.substr(3, 6);
  const std::string type = code.substr(0, 2);
  // The account type is read only when the code has at least four characters.
  const std::string account = code.size() >= 4 ? code.substr(2, 2) : "";
  // The batch types are checked before the reversal character, so a type of A3 or A1 wins even
  // when the next-to-last character is '3'. In a six-character code such as "01003A", the '3' in
  // position five makes it a reversal whatever the account type.
  if (type == "A3") {
    kind.layout = HostReplyLayout::kBatchSummary;
  } else if (type == "A1") {
    kind.layout = HostReplyLayout::kBatchClose;
  } else if (code.size() >= 2 && code[code.size() - 2] == '3') {
    kind.layout = HostReplyLayout::kReversal;
  } else if (account == "98" || account == "96") {
    kind.layout = HostReplyLayout::kEbt;
  } else if (account == "10" || account == "20" || account == "00") {
    kind.layout = HostReplyLayout::kDebit;
  }
  // Batch types are never "31", so in practice only credit, debit and EBT requests can be balance
  // inquiries.
  kind.balance_inquiry = type == "31" && kind.layout != HostReplyLayout::kReversal;
  return kind;
}

std::string BuildHostReply(const std::string& host_request, const HostBehaviour& behaviour) {
  // A fixed payload is returned as it is, and the request is not parsed at all.
  if (behaviour.payload) return *behaviour.payload;
  const std::vector<std::string> request = SplitFields(host_request);
  // Field 1 is "*02" and the store id twice.
  Echo echo{Field(request, 1), "000000"};
  // The six characters after the three-character prefix are the store id; a field 1 shorter than
  // nine characters leaves the default "000000".
  if (echo.field1.size() >= 9) echo.store_id = echo.field1.substr(3, 6);
  const HostRequestKind kind = KindOfHostRequest(host_request);
  switch (kind.layout) {
    case HostReplyLayout::kCredit:
      return CreditReply(echo, behaviour, kind.balance_inquiry);
    case HostReplyLayout::kDebit:
    case HostReplyLayout::kEbt:
      return DebitOrEbtReply(echo, behaviour);
    case HostReplyLayout::kBatchSummary:
    case HostReplyLayout::kBatchClose:
      return BatchReply(echo, request, behaviour, kind.layout == HostReplyLayout::kBatchClose);
    case HostReplyLayout::kReversal:
      return ReversalReply(echo, behaviour);
  }
  // This is reached only for a value outside the listed enumerators, and then the reply is empty.
  return {};
}

// The closing tag is searched for only after the opening one, so "<a>x</a>" gives "x". An empty
// element also gives "", the same as a missing one.
std::string XmlElementValue(const std::string& text, const std::string& name) {
  const std::string open = "<" + name + ">";
  const std::size_t start = text.find(open);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find("</" + name + ">", start + open.size());
  if (end == std::string::npos) return {};
  return text.substr(start + open.size(), end - start - open.size());
}

// Each character is handled on its own, so an existing "&amp;" becomes "&amp;amp;"; quotes pass
// through unchanged.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '&') {
      escaped += "&amp;";
    } else if (c == '<') {
      escaped += "&lt;";
    } else if (c == '>') {
      escaped += "&gt;";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string LengthPrefix(std::size_t total) {
  // A total of 300 gives the bytes 0x01 0x2C; totals above 65535 wrap around.
  return {static_cast<char>((total >> 8) & 0xFF), static_cast<char>(total & 0xFF)};
}

std::string BuildRequestEnvelope(const std::string& client_ref, const std::string& host_request) {
  const std::string xml =
      "<BinaryMsgReq>\r\n<Version>1.0</Version>\r\n<MsgSet>TEXT-EAST</MsgSet>\r\n"
      "<ProcessMode>PRODUCTION</ProcessMode>\r\n<ClientRefNumber>" +
      client_ref + "</ClientRefNumber>\r\n<Payload>" + host_request + "</Payload></BinaryMsgReq>\r\n";
  // The extra 2 counts the prefix's own two bytes. The host request is inserted without escaping,
  // unlike the payload of a reply envelope.
  return LengthPrefix(xml.size() + 2) + xml;
}

std::string BuildReplyEnvelope(const std::string& payload, int status_code, const std::string& status_msg,
                               bool raw_payload) {
  const std::string xml = "<BinaryMsgResp>\r\n<Version>1.0</Version>\r\n<StatusCode>" +
                          std::to_string(status_code) + "</StatusCode>\r\n<StatusMsg>" +
                          XmlEscape(status_msg) + "</StatusMsg>\r\n<Payload>" +
                          (raw_payload ? payload : XmlEscape(payload)) + "</Payload></BinaryMsgResp>\r\n";
  return LengthPrefix(xml.size() + 2) + xml;
}

}  // namespace qel::test
