/*
 * Fixed numeric codes in the numbering of another platform, grouped by kind: socket errors, one
 * general error, crypto-provider errors, security-context statuses and certificate-trust errors.
 * The code compares them with codes from elsewhere and prints them in texts. Rc4Key::Crypt returns
 * win::kMoreData and nte::kBadLen, and both Rc4Key::DeriveFromMd5 and Crypt use
 * nte::kProviderFailure.
 */
#pragma once

#include <cstdint>

namespace qel {

// Windows-numbered error codes that this system keeps in its logs and error texts.
namespace wsa {
// Unsigned, like the other wsa codes; the values are part of what the logs show, so none of them
// may be renumbered.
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
// A separate numeric block that follows the socket codes; like them, it is matched and printed by
// value only.
inline constexpr std::uint32_t kHostNotFound = 11001;
inline constexpr std::uint32_t kTryAgain = 11002;
inline constexpr std::uint32_t kNoRecovery = 11003;
inline constexpr std::uint32_t kNoData = 11004;
}  // namespace wsa

namespace win {
// Rc4Key::Crypt returns this when the caller's capacity is smaller than the data length.
inline constexpr std::uint32_t kMoreData = 234;
}  // namespace win

namespace nte {
// Unsigned 32-bit, so these literals above the int32 range need no cast, unlike the signed sec and
// certerr codes below.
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

// Status values of the security context (signed, as the original platform's SECURITY_STATUS,
// so that "Status = %d" texts print them the same way).
using SecurityStatus = std::int32_t;
namespace sec {
// The success and continue values fit in int32 as they are; only the literals with the top bit set
// need static_cast.
inline constexpr SecurityStatus kOk = 0;                              // SEC_E_OK
inline constexpr SecurityStatus kContinueNeeded = 0x00090312;         // SEC_I_CONTINUE_NEEDED
inline constexpr SecurityStatus kContextExpired = 0x00090317;         // SEC_I_CONTEXT_EXPIRED
inline constexpr SecurityStatus kIncompleteCredentials = 0x00090320;  // SEC_I_INCOMPLETE_CREDENTIALS
inline constexpr SecurityStatus kRenegotiate = 0x00090321;            // SEC_I_RENEGOTIATE
// A hex literal of 0x80000000 or more is unsigned and does not fit int32, so it is cast to get the
// negative value that "%d" prints.
inline constexpr SecurityStatus kInsufficientMemory = static_cast<std::int32_t>(0x80090300);
inline constexpr SecurityStatus kInvalidHandle = static_cast<std::int32_t>(0x80090301);
inline constexpr SecurityStatus kUnsupportedFunction = static_cast<std::int32_t>(0x80090302);
inline constexpr SecurityStatus kInternalError = static_cast<std::int32_t>(0x80090304);
inline constexpr SecurityStatus kInvalidToken = static_cast<std::int32_t>(0x80090308);
inline constexpr SecurityStatus kMessageAltered = static_cast<std::int32_t>(0x8009030F);
// The constants are not in numeric order, so code that needs them sorted must sort them itself.
inline constexpr SecurityStatus kNoCredentials = static_cast<std::int32_t>(0x8009030E);
inline constexpr SecurityStatus kIncompleteMessage = static_cast<std::int32_t>(0x80090318);
inline constexpr SecurityStatus kBufferTooSmall = static_cast<std::int32_t>(0x80090321);
inline constexpr SecurityStatus kWrongPrincipal = static_cast<std::int32_t>(0x80090322);
inline constexpr SecurityStatus kIllegalMessage = static_cast<std::int32_t>(0x80090326);
inline constexpr SecurityStatus kCertUnknown = static_cast<std::int32_t>(0x80090327);
inline constexpr SecurityStatus kDecryptFailure = static_cast<std::int32_t>(0x80090330);
inline constexpr SecurityStatus kAlgorithmMismatch = static_cast<std::int32_t>(0x80090331);
}  // namespace sec

// Certificate trust errors, as the original platform's SSL chain policy reports them.
namespace certerr {
// Signed for the same reason as SecurityStatus; only the cast keeps each value's bits.
inline constexpr std::int32_t kExpired = static_cast<std::int32_t>(0x800B0101);  // CERT_E_EXPIRED
inline constexpr std::int32_t kValidityPeriodNesting = static_cast<std::int32_t>(0x800B0102);
inline constexpr std::int32_t kRole = static_cast<std::int32_t>(0x800B0103);
inline constexpr std::int32_t kPathLenConst = static_cast<std::int32_t>(0x800B0104);
inline constexpr std::int32_t kCritical = static_cast<std::int32_t>(0x800B0105);
inline constexpr std::int32_t kPurpose = static_cast<std::int32_t>(0x800B0106);
inline constexpr std::int32_t kIssuerChaining = static_cast<std::int32_t>(0x800B0107);
inline constexpr std::int32_t kMalformed = static_cast<std::int32_t>(0x800B0108);
inline constexpr std::int32_t kUntrustedRoot = static_cast<std::int32_t>(0x800B0109);
inline constexpr std::int32_t kChaining = static_cast<std::int32_t>(0x800B010A);
inline constexpr std::int32_t kTrustFail = static_cast<std::int32_t>(0x800B010B);      // TRUST_E_FAIL
inline constexpr std::int32_t kRevokedPolicy = static_cast<std::int32_t>(0x800B010C);  // CERT_E_REVOKED
inline constexpr std::int32_t kUntrustedTestRoot = static_cast<std::int32_t>(0x800B010D);
inline constexpr std::int32_t kRevocationFailure = static_cast<std::int32_t>(0x800B010E);
inline constexpr std::int32_t kCommonNameInvalid = static_cast<std::int32_t>(0x800B010F);
inline constexpr std::int32_t kWrongUsage = static_cast<std::int32_t>(0x800B0110);
// Comes from a different numeric block than the other certificate codes, but it belongs to the
// same signed set.
inline constexpr std::int32_t kRevoked = static_cast<std::int32_t>(0x80092010);  // CRYPT_E_REVOKED
inline constexpr std::int32_t kNoRevocationCheck = static_cast<std::int32_t>(0x80092012);
}  // namespace certerr

}  // namespace qel
