/*
 * Forwards to OPENSSL_thread_stop, which frees the calling thread's per-thread library state at
 * once.
 */
#include "platform/ThreadCryptoState.h"

#include <openssl/crypto.h>

namespace qel {

void ReleaseThreadCryptoState() { OPENSSL_thread_stop(); }

}  // namespace qel
