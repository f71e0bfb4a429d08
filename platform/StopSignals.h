#pragma once

namespace qel {

// The signals that ask the server to stop (SIGTERM, SIGINT). BlockStopSignals must
// run in main before any thread starts, so that every thread inherits the mask and
// the signals wait for WaitForStopSignal instead of ending the process.
[[nodiscard]] bool BlockStopSignals();
// Blocks until a stop signal arrives; returns its number.
int WaitForStopSignal();

}  // namespace qel
