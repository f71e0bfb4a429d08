#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clients/ServerMessages.h"
#include "clients/TcpConnection.h"
#include "crypto/SessionKeyCache.h"
#include "transaction/TransactionStore.h"

namespace qel {

// How long a verified connection waits: without a complete request before it ends,
// and, once its client has gone or stayed idle, for the answers still on their way;
// how many of its requests may wait in g_transactionStore at once (further ones are
// refused with 4024 and not stored); how long one send may take before the client
// counts as taking no answers (the connection is then closed).
struct ClientSessionLimits {
  std::chrono::seconds idle{3600};
  std::chrono::seconds drain{300};
  std::size_t max_pending = 500;
  std::chrono::milliseconds send_timeout{30000};
};

// One point-of-sale client's connection: greeting with a random challenge, login
// verification, then the request phase: requests are answered at once or queued in
// g_transactionStore, and their answers are polled from there and sent, until the
// client goes, stays idle or the server shuts down. The client's session keys are kept
// in a small cache (CSessionKeyCache) and wiped when the connection ends. Run and owned
// by its connection thread (CTcpServer); not shared. Reaches shared state only through
// the owning server's shutting-down flag, g_transactionStore (and g_reversalStore
// through QueueReversal), g_cryptoService, the logger and copies of g_configStore.
class CClientConnection : public CTcpConnection {
 public:
  // VerifyLogin results.
  enum LoginResult {
    kVerified = 0,
    kNoReply = 1,         // gone, or no ETX within the login wait
    kPasswordWrong = 2,   // client/server password missing or wrong
    kChallengeWrong = 3,  // malformed or too long, or a wrong challenge answer
    kNoClientBlock = 4,   // no DC1 ... DC2 pair
    kShuttingDown = 5,    // message 2003 already sent
  };
  static constexpr std::size_t kChallengeSize = 16;
  static constexpr int kLoginWaitMs = 30000;
  static constexpr std::size_t kReadSize = 1023;

  explicit CClientConnection(ClientSessionLimits limits = {}) : limits_(limits) {}

  // Greeting, login, then the request phase. A verified client that finds every
  // established place taken gets message 2006 instead.
  void Serve() override;
  // A limit was reached at accept: message 2006 at once, without a login.
  void Refuse() override;

  // Waits up to 30000 ms for the login reply and checks it against the challenge.
  // On kVerified, reply_block is the client block encrypted with the login key. Bytes
  // that followed the reply's ETX are kept in PendingInput().
  [[nodiscard]] int VerifyLogin(const std::uint8_t* challenge, std::size_t count, std::string& reply_block);

  // Sends the frame and logs it (masked, MaskAnswerForLog) under the peer text; the
  // send's result (-1 failed). Once a send has failed or not completed within the send
  // time-out, nothing more is sent on this connection (-1 at once). Callers need not read
  // the result: a failed send is logged here and kept by the connection.
  int SendAndLog(const std::string& frame);
  // As SendAndLog, with "Warning" in place of every "Error" in the logged copy.
  int SendAndLogAsWarning(const std::string& frame);
  void SendDisconnecting();

  const std::string& GetPeerText() const { return peer_text_; }
  // Bytes received after the login and not handled yet (the start of the first request).
  const std::string& PendingInput() const { return pending_input_; }

  // One request (the bytes before its ETX): logged masked, then answered at once in
  // clear when refused, acknowledged ("Queued") when accepted, answered by the server
  // itself (ServerVersion, GetSorvaneParms, EMVOfflineDeclinedSale) or queued.
  void HandleRequest(const std::string& text);
  // Sends the answers of this client's queued requests that the host link settled, and
  // marks them finished.
  void PollPendingTransactions();
  // Removes this client's finished entries from the store and from the pending ids.
  void PurgeDeliveredTransactions();
  // The client has gone or stayed idle: polls for up to the drain limit, then removes
  // what is still pending, answering (or reversing) what was settled by then. Returns
  // early when the server shuts down. Always true.
  bool DrainPendingTransactions();
  // At a shut-down, once the host link has stopped: answers each of this client's
  // requests, as PollPendingTransactions does when the host link settled it, else 4027
  // for one still queued and 1007 for one in flight, and marks it finished (an abort
  // request too, unanswered as always).
  void SettleAllAtStop();

  // The framed answers the server gives itself: encrypted with the request's session key,
  // or the clear message 4020 (and RequestMode 2) when that fails.
  std::string BuildServerVersionReply(CRequest& request);
  std::string BuildGetParamsReply(CRequest& request);
  std::string BuildOfflineDeclineReply(CRequest& request);

  // The store ids of this client's queued requests, in the order they were queued.
  const std::vector<int>& PendingIds() const { return pending_ids_; }
  // The session keys of this connection's requests; empty once Serve or Refuse returned.
  const CSessionKeyCache& SessionKeys() const { return session_keys_; }

 private:
  void RunSession();
  // Reads up to the reply's ETX: kVerified when one came, else the failure result.
  [[nodiscard]] int ReceiveLoginReply(std::string& text);
  [[nodiscard]] int CheckLoginReply(const std::string& text, const std::uint8_t* challenge, std::size_t count,
                                    std::string& reply_block);
  void ReportLoginFailure(int result);
  int SendAndLogCopy(const std::string& frame, const std::string& logged);
  bool IsServerShuttingDown() const;
  // Reads requests and polls for their answers until the client goes, stays idle, takes
  // no answers, or the server shuts down (noticed between any two requests).
  void RunRequestLoop();
  // Sends the answer of one polled copy when the host link has settled it; true when
  // the copy was answered (and is to be marked finished).
  [[nodiscard]] bool AnswerSettledRequest(CRequest& copy);

  const ClientSessionLimits limits_;
  std::string peer_text_;
  std::string pending_input_;
  std::vector<int> pending_ids_;
  CRequestList pending_copies_;
  CSessionKeyCache session_keys_;
  bool undeliverable_ = false;  // a send failed or took too long, or the client closed
};

}  // namespace qel
