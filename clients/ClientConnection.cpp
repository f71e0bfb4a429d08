#include "clients/ClientConnection.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "clients/LoginReply.h"
#include "clients/PeerText.h"
#include "clients/RequestLogMask.h"
#include "clients/TcpServer.h"
#include "crypto/CryptoService.h"
#include "foundation/ConfigStore.h"
#include "foundation/ControlChars.h"
#include "foundation/Logger.h"
#include "foundation/ParamIndex.h"
#include "platform/SecureWipe.h"

namespace qel {
namespace {

constexpr std::size_t kMaxClientBlockChars = 512;
constexpr std::size_t kClientBlockCapacity = 256;

std::string GreetingText(const std::uint8_t* challenge, std::size_t count) {
  std::string text = ServerMessages::kGreetingPrefix;
  text += ServerMessages::kGreetingMode;
  text += g_cryptoService.GetPublicKeyText();
  text += ControlChars::kRS;
  text += CHexConverter().BytesToHex(challenge, count);
  text += ControlChars::kUS;
  return text;
}

bool EncryptWithSelectedKey(bool use_key_m, std::uint8_t* buffer, std::size_t& length, std::size_t capacity) {
  return use_key_m ? g_cryptoService.EncryptWithLoginKeyM(buffer, length, capacity)
                   : g_cryptoService.EncryptWithLoginKey(buffer, length, capacity);
}

// The client block encrypted with the login key, as hex; empty for a block of odd
// length or of kMaxClientBlockChars characters or more.
std::string EncryptClientBlock(const std::string& block, bool use_key_m) {
  if (block.size() >= kMaxClientBlockChars || block.size() % 2 != 0) return {};
  std::array<std::uint8_t, kClientBlockCapacity> bytes{};
  const CHexConverter hex;
  std::size_t count = block.size() / 2;
  for (std::size_t i = 0; i < count; ++i) bytes[i] = hex.HexPairToByte(block[2 * i], block[2 * i + 1]);
  if (!EncryptWithSelectedKey(use_key_m, bytes.data(), count, bytes.size())) {
    Log(GetLogger(), "Encryption failed on Random Block!!!");
  }
  return hex.BytesToHex(bytes.data(), count);
}

// The password rule: kVerified when it is off or the reply ends with the password. A
// rule that cannot be followed (its own value refused at load, or "Y" with the password
// refused) refuses every reply (the load said why in the log), rather than take no
// password or the empty one in its place.
int CheckClientServerPassword(const std::string& text_before_etx) {
  const CParamSettings settings = g_configStore.GetParamSettings();
  if (settings.IsClientPasswordUnusable()) return CClientConnection::kPasswordWrong;
  const CParamSet params = settings.GetParamSet();
  if (params.GetValue(ParamIndex::kUseClientServerPassword) != "Y") {
    return CClientConnection::kVerified;
  }
  return PasswordEndsReply(text_before_etx, params.GetValue(ParamIndex::kClientServerPassword))
             ? CClientConnection::kVerified
             : CClientConnection::kPasswordWrong;
}

}  // namespace

void CClientConnection::Serve() {
  RunSession();
  session_keys_.Clear();
}

void CClientConnection::Refuse() {
  peer_text_ = FormatPeerText(GetPeerAddressText(), GetConnectionNumber());
  Log(GetLogger(), "Socket Connect from %s", peer_text_.c_str());
  SendAndLog(BuildServerMessage(ServerMessages::kMaxConnections));
}

void CClientConnection::RunSession() {
  pending_copies_.clear();
  peer_text_ = FormatPeerText(GetPeerAddressText(), GetConnectionNumber());
  // Only a bad descriptor refuses the time-out, and then every send fails as well.
  (void)SetSendTimeout(static_cast<int>(limits_.send_timeout.count()));
  if (IsServerShuttingDown()) {
    SendAndLog(BuildServerMessage(ServerMessages::kGoingOffline));
    return;
  }
  Log(GetLogger(), "Socket Connect from %s", peer_text_.c_str());
  std::array<std::uint8_t, kChallengeSize> challenge{};
  if (!g_cryptoService.GenRandom(challenge.size(), challenge.data())) {
    // A predictable challenge would make a recorded login replayable: no login at all.
    Log(GetLogger(), "Random Buffer Generator Failed!!!");
    SendAndLogAsWarning(BuildServerMessage(ServerMessages::kLoginFailed));
    return;
  }
  SendAndLog(BuildServerMessage(ServerMessages::kGreetingCode, "S",
                                GreetingText(challenge.data(), challenge.size()), ""));
  std::string reply_block;
  const int result = VerifyLogin(challenge.data(), challenge.size(), reply_block);
  if (result != kVerified) {
    ReportLoginFailure(result);
    return;
  }
  if (!EstablishWithServer()) {  // every place was taken while this client logged in
    SendAndLog(BuildServerMessage(ServerMessages::kMaxConnections));
    return;
  }
  std::string text = ServerMessages::kLoginVerifiedText;
  text += ControlChars::kRS;
  text += reply_block;
  text += ControlChars::kUS;
  SendAndLog(BuildServerMessage(ServerMessages::kLoginVerifiedCode, "S", text, ""));
  RunRequestLoop();
  if (IsConnected()) SendDisconnecting();
}

void CClientConnection::ReportLoginFailure(int result) {
  switch (result) {
    case kNoReply:
      SendAndLogAsWarning(BuildServerMessage(ServerMessages::kLoginFailed));
      break;
    case kPasswordWrong:
      SendAndLog(BuildServerMessage(ServerMessages::kPasswordFailed));
      break;
    case kChallengeWrong:
      SendAndLog(BuildServerMessage(ServerMessages::kChallengeFailed));
      break;
    case kNoClientBlock:
      SendAndLog(BuildServerMessage(ServerMessages::kUpgradeRequired));
      break;
    default:  // kShuttingDown: the going-off-line message is already sent
      break;
  }
}

int CClientConnection::VerifyLogin(const std::uint8_t* challenge, std::size_t count,
                                   std::string& reply_block) {
  std::string text;  // the reply up to its ETX; it carries the password
  int result = ReceiveLoginReply(text);
  if (result == kVerified) result = CheckLoginReply(text, challenge, count, reply_block);
  SecureWipe(text);
  return result;
}

int CClientConnection::ReceiveLoginReply(std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  if (!IsConnected()) return kNoReply;
  std::array<char, kReadSize> buffer;
  int result = kNoReply;
  for (;;) {
    if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(kLoginWaitMs)) break;
    const int received = Receive(buffer.data(), buffer.size(), 1);
    if (received > 0) {
      const char* begin = buffer.data();
      const char* end = begin + received;
      const char* taken_end = std::find(begin, end, '\0');  // a NUL ends what a read gives
      const char* etx = std::find(begin, taken_end, ControlChars::kETX);
      text.append(begin, etx);
      if (text.size() > kMaxLoginReplyLength) {
        result = kChallengeWrong;  // no login reply is that long
        break;
      }
      if (etx != taken_end) {
        pending_input_.assign(etx + 1, end);  // the first request may follow in the same read
        result = kVerified;
        break;
      }
    }
    if (IsServerShuttingDown()) {
      SendAndLog(BuildServerMessage(ServerMessages::kGoingOffline));
      result = kShuttingDown;
      break;
    }
    if (!IsConnected()) break;
  }
  SecureWipe(buffer.data(), buffer.size());
  return result;
}

int CClientConnection::CheckLoginReply(const std::string& text, const std::uint8_t* challenge,
                                       std::size_t count, std::string& reply_block) {
  const LoginReply reply = ParseLoginReply(text);
  if (!reply.well_formed) return kChallengeWrong;
  std::array<std::uint8_t, kChallengeSize> expected{};
  std::size_t length = std::min(count, expected.size());
  std::copy(challenge, challenge + length, expected.begin());
  if (!EncryptWithSelectedKey(reply.use_key_m, expected.data(), length, expected.size())) {
    Log(GetLogger(), "Encryption failed on Random Block!!!");
    return kChallengeWrong;
  }
  if (!CheckChallengeAnswer(reply.answer, expected.data(), length)) return kChallengeWrong;
  if (reply.has_block) reply_block = EncryptClientBlock(reply.block, reply.use_key_m);
  if (const int password = CheckClientServerPassword(text); password != kVerified) return password;
  return reply.has_block ? kVerified : kNoClientBlock;
}

int CClientConnection::SendAndLog(const std::string& frame) { return SendAndLogCopy(frame, frame); }

int CClientConnection::SendAndLogAsWarning(const std::string& frame) {
  std::string logged = frame;
  for (std::size_t at = logged.find("Error"); at != std::string::npos; at = logged.find("Error", at + 7)) {
    logged.replace(at, 5, "Warning");
  }
  return SendAndLogCopy(frame, logged);
}

int CClientConnection::SendAndLogCopy(const std::string& frame, const std::string& logged_frame) {
  int result = -1;
  if (!undeliverable_) {
    result = SendText(frame);
    // A send that fails or does not finish within the send time-out: the client takes
    // no answers, and the connection ends (RunRequestLoop).
    undeliverable_ = result < 0 || static_cast<std::size_t>(result) != frame.size();
  }
  const std::string logged = MaskAnswerForLog(logged_frame);  // answers echo client text
  if (result == -1) {
    Log(GetLogger(), "[%s] sent to %s ** FAILED ** ", logged.c_str(), peer_text_.c_str());
  } else {
    Log(GetLogger(), "[%s] sent to %s", logged.c_str(), peer_text_.c_str());
  }
  return result;
}

void CClientConnection::SendDisconnecting() {
  SendAndLog(BuildServerMessage(ServerMessages::kDisconnecting));
}

bool CClientConnection::IsServerShuttingDown() const {
  return GetServer() != nullptr && GetServer()->IsShuttingDown();
}

}  // namespace qel
