#pragma once

// Control characters of the client and host protocols.
namespace qel::ControlChars {
inline constexpr char kSTX = 0x02;
inline constexpr char kETX = 0x03;
inline constexpr char kENQ = 0x05;
inline constexpr char kACK = 0x06;
inline constexpr char kDC1 = 0x11;
inline constexpr char kDC2 = 0x12;
inline constexpr char kNAK = 0x15;
inline constexpr char kFS = 0x1C;
inline constexpr char kRS = 0x1E;
inline constexpr char kUS = 0x1F;
}  // namespace qel::ControlChars
