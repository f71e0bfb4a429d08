#pragma once

namespace qel {

// The server's version text: logged at start-up and sent in the ServerVersion answer.
inline constexpr char kProgramVersion[] = "GH 5.16";

// The application title: the main window's caption until the traffic view writes one, and
// the caption of a message box shown before the main window exists.
inline constexpr char kApplicationTitle[] = "QELQuillon";

}  // namespace qel
