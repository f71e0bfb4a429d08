#pragma once

namespace qel {

// Frees what the crypto library keeps for the calling thread (its random generators
// and error state) at once, instead of at the thread's exit, where it would race with
// the library's clean-up when the process ends right after the thread. SignalEndLast
// calls it before the end signal of every thread nobody may join; later crypto calls on
// that thread start anew.
void ReleaseThreadCryptoState();

}  // namespace qel
