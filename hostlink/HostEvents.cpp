/*
 * Defines the host link's two shared events: host shutdown and dial line.
 */
#include "hostlink/HostEvents.h"

namespace qel {

PollableEvent g_hostShutdownEvent;
PollableEvent g_dialLineEvent;

}  // namespace qel
