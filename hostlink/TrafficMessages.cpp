/*
 * Holds the installed traffic sink in an atomic pointer, so worker threads post while the list
 * installs or clears it.
 */
#include "hostlink/TrafficMessages.h"

#include <atomic>

namespace qel {
namespace {

std::atomic<CTrafficSink*> installed_sink{nullptr};

}  // namespace

void SetTrafficSink(CTrafficSink* sink) { installed_sink = sink; }

void PostTrafficMessage(int message) {
  if (CTrafficSink* sink = installed_sink) sink->Post(message);
}

}  // namespace qel
