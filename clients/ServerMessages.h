#pragma once

#include <cstdint>
#include <string>

namespace qel {

// A server message of the client protocol: return code, status letter and text.
struct ServerMessage {
  std::int32_t code;
  const char* letter;
  const char* text;
};

// The fixed server messages of the login, the request phase and the end of a
// connection, and the pieces of the greeting. Read-only.
namespace ServerMessages {
inline constexpr char kGreetingPrefix[] = "CONNECTED to QEL_IP! -- Password ?";
inline constexpr char kGreetingMode[] = "Z";
inline constexpr char kLoginVerifiedText[] = "Login Verified.";
inline constexpr std::int32_t kGreetingCode = 0;
inline constexpr std::int32_t kLoginVerifiedCode = 2000;
inline constexpr ServerMessage kLoginFailed{2002, "E", "Login Failed! -- Disconnecting."};
inline constexpr ServerMessage kPasswordFailed{2009, "E",
                                               "Password Failed!(Client/Server) -- Disconnecting."};
inline constexpr ServerMessage kChallengeFailed{2010, "E",
                                                "Password Failed!(Challenge/Response) -- Disconnecting."};
inline constexpr ServerMessage kUpgradeRequired{
    2020, "E", "Requires ZODIdedavU Upgrade to 3.xx or Above. - Failed! -- Disconnecting."};
inline constexpr ServerMessage kGoingOffline{2003, "E", "System going off line - please try again later..."};
inline constexpr ServerMessage kMaxConnections{2006, "E", "REFUSED - Max Connections (Failed)"};
inline constexpr ServerMessage kDisconnecting{2004, "E", "****Disconnecting****"};

// The request phase: the acknowledgement of an accepted request (return code 0, "S",
// with the request's trace data) and the answers the server gives itself.
inline constexpr char kQueuedFormat[] = "Queued:%03d:%03d";
inline constexpr int kQueuedNumber = 45;
inline constexpr std::int32_t kServerVersionCode = 500000;
inline constexpr std::int32_t kGetParamsCode = 500001;
inline constexpr char kGetParamsText[] = "Success";
}  // namespace ServerMessages

// A complete CmdResponse document (ResponseOrigin "Server") framed in clear.
std::string BuildServerMessage(std::int32_t code, const std::string& letter, const std::string& text,
                               const std::string& user_trace_data);
std::string BuildServerMessage(const ServerMessage& message);

}  // namespace qel
