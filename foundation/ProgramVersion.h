#pragma once

namespace qel {

// The server's version text: logged at start-up and sent in the ServerVersion answer.
inline constexpr char kProgramVersion[] = "GH 5.16";

}  // namespace qel
