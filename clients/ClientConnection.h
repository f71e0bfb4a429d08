#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "clients/ServerMessages.h"
#include "clients/TcpConnection.h"

namespace qel {

// One point-of-sale client's connection: greeting with a random challenge, login
// verification, then the request phase until the client goes or the server shuts
// down. Run and owned by its connection thread (CTcpServer); not shared. Reads the
// owning server's shutting-down flag, g_cryptoService and copies of g_configStore.
class CClientConnection : public CTcpConnection {
 public:
  // VerifyLogin results.
  enum LoginResult {
    kVerified = 0,
    kNoReply = 1,           // gone, or no ETX within the login wait
    kPasswordWrong = 2,     // client/server password missing or wrong
    kChallengeWrong = 3,    // malformed or too long, or a wrong challenge answer
    kNoClientBlock = 4,     // no DC1 ... DC2 pair
    kShuttingDown = 5,      // message 2003 already sent
  };
  static constexpr std::size_t kChallengeSize = 16;
  static constexpr int kLoginWaitMs = 30000;
  static constexpr std::size_t kReadSize = 1023;
  // What the request phase holds at most before it stops reading (the request limit).
  static constexpr std::size_t kMaxHeldInput = 32767;

  void Serve() override;
  // The limit was reached at accept: the same login, then message 2006 on success.
  void Refuse() override;

  // Waits up to 30000 ms for the login reply and checks it against the challenge.
  // On kVerified, reply_block is the client block encrypted with the login key. Bytes
  // that followed the reply's ETX are kept in PendingInput().
  int VerifyLogin(const std::uint8_t* challenge, std::size_t count, std::string& reply_block);

  // Sends the frame and logs it under the peer text; the send's result (-1 failed).
  int SendAndLog(const std::string& frame);
  // As SendAndLog, with "Warning" in place of every "Error" in the logged copy.
  int SendAndLogAsWarning(const std::string& frame);
  void SendDisconnecting();

  const std::string& GetPeerText() const { return peer_text_; }
  // Bytes received after the login and not handled yet (the start of the first request).
  const std::string& PendingInput() const { return pending_input_; }

 private:
  void RunSession(bool refused);
  // Reads up to the reply's ETX: kVerified when one came, else the failure result.
  int ReceiveLoginReply(std::string& text);
  int CheckLoginReply(const std::string& text, const std::uint8_t* challenge, std::size_t count,
                      std::string& reply_block);
  void ReportLoginFailure(int result);
  int SendAndLogCopy(const std::string& frame, const std::string& logged);
  bool IsServerShuttingDown() const;
  // Holds what the client sends until it goes or the server shuts down.
  void RunRequestLoop();

  std::string peer_text_;
  std::string pending_input_;
};

}  // namespace qel
