#pragma once

#include <string>

namespace qel {

// The frame a host message travels in over the dial-up line: STX, the message, ETX and
// one LRC byte (the XOR of every byte after STX, ETX included). On this line the last
// digit of the processing code after "D1C" (the third field) is sent as "1". Stateless.

// The message with that change: when the three characters right after the second FS are
// "D1C" followed by a processing code of six characters or more (no FS up to 8
// positions past the "D"), the character 8 positions after the "D" becomes '1'. Any
// other message comes back unchanged.
std::string ApplyDialProcessingCode(std::string message);

// STX + the changed message + ETX + LRC.
std::string BuildDialFrame(const std::string& host_request_text);

// The XOR of every byte of the text.
char LongitudinalCheck(const std::string& text);

// True when the LRC byte is the XOR of every character of the reply after its first
// (the STX), ETX included.
bool CheckLrc(const std::string& reply, char lrc);

}  // namespace qel
