#pragma once

#include <cstdint>

namespace qel {

// Windows-numbered error codes that this system keeps in its logs and error texts.
namespace wsa {
inline constexpr std::uint32_t kInterrupted = 10004;
inline constexpr std::uint32_t kAccessDenied = 10013;
inline constexpr std::uint32_t kFault = 10014;
inline constexpr std::uint32_t kInvalidArgument = 10022;
inline constexpr std::uint32_t kTooManySockets = 10024;
inline constexpr std::uint32_t kWouldBlock = 10035;
inline constexpr std::uint32_t kInProgress = 10036;
inline constexpr std::uint32_t kAlready = 10037;
inline constexpr std::uint32_t kNotSocket = 10038;
inline constexpr std::uint32_t kMessageSize = 10040;
inline constexpr std::uint32_t kOperationNotSupported = 10045;
inline constexpr std::uint32_t kAddressInUse = 10048;
inline constexpr std::uint32_t kAddressNotAvailable = 10049;
inline constexpr std::uint32_t kNetworkDown = 10050;
inline constexpr std::uint32_t kNetworkUnreachable = 10051;
inline constexpr std::uint32_t kNetworkReset = 10052;
inline constexpr std::uint32_t kConnectionAborted = 10053;
inline constexpr std::uint32_t kConnectionReset = 10054;
inline constexpr std::uint32_t kNoBuffers = 10055;
inline constexpr std::uint32_t kIsConnected = 10056;
inline constexpr std::uint32_t kNotConnected = 10057;
inline constexpr std::uint32_t kShutdown = 10058;
inline constexpr std::uint32_t kTimedOut = 10060;
inline constexpr std::uint32_t kConnectionRefused = 10061;
inline constexpr std::uint32_t kHostDown = 10064;
inline constexpr std::uint32_t kHostUnreachable = 10065;
inline constexpr std::uint32_t kHostNotFound = 11001;
inline constexpr std::uint32_t kTryAgain = 11002;
inline constexpr std::uint32_t kNoRecovery = 11003;
inline constexpr std::uint32_t kNoData = 11004;
}  // namespace wsa

namespace win {
inline constexpr std::uint32_t kMoreData = 234;
}  // namespace win

namespace nte {
inline constexpr std::uint32_t kBadKey = 0x80090003;
inline constexpr std::uint32_t kBadLen = 0x80090004;
inline constexpr std::uint32_t kBadData = 0x80090005;
inline constexpr std::uint32_t kBadAlgId = 0x80090008;
inline constexpr std::uint32_t kBadType = 0x8009000A;
inline constexpr std::uint32_t kBadKeyState = 0x8009000B;
inline constexpr std::uint32_t kNoKey = 0x8009000D;
inline constexpr std::uint32_t kExists = 0x8009000F;
inline constexpr std::uint32_t kBadKeyset = 0x80090016;
inline constexpr std::uint32_t kProviderFailure = 0x80090020;
}  // namespace nte

}  // namespace qel
