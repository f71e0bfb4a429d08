/*
 * Gives the fixed position of each merchant parameter. Each position is the key of its record in
 * CParamSet and, plus two, its token number in the compact text that CParamSettings writes and
 * parses. Renumbering therefore changes how stored settings are read.
 */
#pragma once

// Indexes of the 25 merchant parameters (0..24) in CParamSet.
namespace qel::ParamIndex {
inline constexpr unsigned kNumParms = 0;
inline constexpr unsigned kAcquirerBin = 1;
inline constexpr unsigned kMerchantId = 2;
inline constexpr unsigned kDisableHostDuplicateCheck = 3;
inline constexpr unsigned kMerchantCategory = 4;
inline constexpr unsigned kUseClientServerPassword = 5;
inline constexpr unsigned kClientServerPassword = 6;
inline constexpr unsigned kUseSecondaryHostUrlFirst = 7;
inline constexpr unsigned kDoNotConnectToHostOnStartup = 8;
inline constexpr unsigned kVerifySslCertificate = 9;
inline constexpr unsigned kGoToSystemTrayWhenMinimized = 10;
inline constexpr unsigned kUseTrustedDbConnection = 11;
inline constexpr unsigned kTransportMethod = 12;
inline constexpr unsigned kModemComPort = 13;
inline constexpr unsigned kDialPrefix = 14;
inline constexpr unsigned kAuthorizationPhoneNumber = 15;
inline constexpr unsigned kIpConnectTimeout = 16;
inline constexpr unsigned kEmvSupport = 17;
inline constexpr unsigned kEmvCvm = 18;
inline constexpr unsigned kPartnerName = 19;
inline constexpr unsigned kUseMultipleMerchantIds = 20;
inline constexpr unsigned kNumberOfAdditionalMerchantIds = 21;
inline constexpr unsigned kNumberOfLanes = 22;
inline constexpr unsigned kLaneSpecial = 23;
inline constexpr unsigned kLaneIds = 24;
// Equal to kLaneIds, not to the number of parameters. Loops run index <= kParamCount, and the
// NUMPARMS default is this number as text, "24".
inline constexpr unsigned kParamCount = 24;  // the last index
}  // namespace qel::ParamIndex
