#pragma once

namespace qel {

// The signals that ask the server to stop (SIGTERM, SIGINT). BlockStopSignals must
// run in main before any thread starts, so that every thread inherits the mask and
// the signals wait for WaitForStopSignal instead of ending the process.
[[nodiscard]] bool BlockStopSignals();
// Blocks until a stop signal arrives; returns its number.
int WaitForStopSignal();

// A descriptor that becomes readable when a stop signal (blocked as above) arrives, for an
// event loop to watch; -1 when the system refuses one. The caller closes it with
// CloseStopSignalDescriptor.
int OpenStopSignalDescriptor();
// Takes one arrived stop signal from the descriptor without waiting: its number, or 0
// when none is waiting.
int TakeStopSignal(int descriptor);
void CloseStopSignalDescriptor(int descriptor);

}  // namespace qel
