#pragma once

#include <string>

// The masks the log writer applies to each line before it reaches the file, in this
// order: MaskLogLine, StripAdminTranType, MaskCardNumbers. Each changes the line in
// place. Stateless and thread-safe.
namespace qel {

// A line holding a framed client message (FS followed by "1", else by "2") becomes the
// text before the frame + " Encrypted Msg ] " + the text from the first "sent to" (else
// "received from") to the end; without either it stays as it is. A line without such a
// frame loses its first DC1..DC2 span and its first RS..US span, both ends included.
void MaskLogLine(std::string& line);

// Removes the first "TranType=Administrative" and the one character after it.
void StripAdminTranType(std::string& line);

// Card numbers: a run is a maximal stretch of digits in which single blanks or dashes
// may stand between two digits ("4111 1111 1111 1111", "4111-1111-1111-1111"). A run
// of 13 to 19 digits that passes the mod-10 check keeps its first 6 and last 4 digits
// and the digits between become '*' (the separators stay); a longer run is checked so
// in each of its 13- to 19-digit windows. Other runs stay as they are.
void MaskCardNumbers(std::string& line);

}  // namespace qel
