#pragma once

#include <cstdint>
#include <string>

// The status-code table: every outcome code a request can carry and the text the client
// reads for it. Read-only after static initialisation; any thread may use it.
namespace qel {

// Codes that the server's own code raises or tests by name.
namespace StatusCode {
inline constexpr std::int32_t kNew = 1000;  // a new record; not in the table
inline constexpr std::int32_t kAccepted = 1003;
inline constexpr std::int32_t kTimeoutOnResponse = 1007;
inline constexpr std::int32_t kUserAbort = 1010;
inline constexpr std::int32_t kUnparseableReply = 4002;
inline constexpr std::int32_t kHostError = 4003;  // answered with the host error text
inline constexpr std::int32_t kEncryptResponseFailed = 4020;
inline constexpr std::int32_t kAuthThreadFailed = 4024;
inline constexpr std::int32_t kShuttingDown = 4027;
inline constexpr std::int32_t kUndefined = 8888;  // any code the table does not list
inline constexpr std::int32_t kFirstFieldError = 100201;
inline constexpr std::int32_t kLastFieldError = 100255;
}  // namespace StatusCode

// A status code as the client is told it: the code to send and its text.
struct StatusMessage {
  std::int32_t m_Code = StatusCode::kUndefined;
  std::string m_Text;
};

// Looks the code up: a listed code keeps its number and gets its text (4003 gets the
// host error text, a listed field error "Invalid Field - " and its label); any other
// code becomes 8888 with "Error to be defined.".
StatusMessage ResolveStatus(std::int32_t code, const std::string& host_error_text);

}  // namespace qel
