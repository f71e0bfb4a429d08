#pragma once

#include "platform/PollableEvent.h"

namespace qel {

// Set while the host link stops or is stopped (from CHostInterface::Stop until the next
// CHostInterface::Start): no new host sequence numbers, and every socket and dial wait ends.
extern PollableEvent g_hostShutdownEvent;
// Set by the dial-backup thread while its modem line is connected; new requests then go
// straight to the dial path when the transport method allows it.
extern PollableEvent g_dialLineEvent;

}  // namespace qel
