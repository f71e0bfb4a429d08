#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The masks the logger's writer applies to each line (the text after its time stamp)
// before it reaches the file, in this order: MaskLogLine, StripAdminTranType,
// MaskCardNumbers, and MaskSecret last, so that a secret standing in a word or a number
// those rules look for cannot switch them off. Each changes the line in place.
// Stateless and thread-safe.
namespace qel {

// What every occurrence of a secret becomes: the same whatever the secret's length.
inline constexpr std::string_view kMaskedSecret = "********";
// A secret at least this long is masked wherever it stands.
inline constexpr std::size_t kSecretLengthMaskedInWords = 4;

// Every occurrence of secret (overlapping ones together) becomes kMaskedSecret. A
// secret shorter than kSecretLengthMaskedInWords is masked only where it stands apart,
// the characters on either side of it (if any) being neither letters nor digits: a
// text that short stands inside ordinary words and numbers by chance, and masking it
// there would spoil the line and point the secret out. Nothing for an empty secret.
void MaskSecret(std::string& line, std::string_view secret);

// A line holding a framed client message (FS followed by "1", else by "2") becomes the
// text before the frame + " Encrypted Msg ] " + the text from the first "sent to" (else
// "received from") to the end; without either it stays as it is. A line without such a
// frame loses its first DC1..DC2 span and its first RS..US span, both ends included.
void MaskLogLine(std::string& line);

// Removes the first "TranType=Administrative" and the one character after it.
void StripAdminTranType(std::string& line);

// Card numbers: a run is a maximal stretch of digits in which a single blank, dash or
// dot may stand between two digits ("4111 1111 1111 1111", "4111-1111-1111-1111",
// "4111.1111.1111.1111"). In a run of 13 or more digits, every window of 13 to 19
// consecutive digits that passes the mod-10 check keeps its first 6 and last 4 digits
// and the digits between become '*' (the separators stay), so a card number with
// digits attached on either side is masked too. Other digits stay as they are.
void MaskCardNumbers(std::string& line);

}  // namespace qel
