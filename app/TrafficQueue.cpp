/*
 * Lets worker threads queue traffic message codes and wake the view's thread through a pollable
 * event, and maps each message code to its traffic line text.
 */
#include "app/TrafficQueue.h"

#include <utility>

namespace qel {

void CTrafficQueue::Post(int message) {
  MutexLock lock(mutex_);
  pending_.push_back(message);
  ready_.Set();
}

std::vector<int> CTrafficQueue::Take() {
  MutexLock lock(mutex_);
  // Resetting under the lock, before the swap, means any later Post sets the event again, so no
  // waiting message goes unsignalled.
  ready_.Reset();
  return std::exchange(pending_, {});
}

const char* TrafficMessageText(int message) {
  switch (message) {
    case WM_APP_IP_REQUEST_SENT:
      return "Sending Auth Request (IP) to VureroDorarurev.";
    case WM_APP_IP_RESPONSE:
      return "Auth Response Received (IP) from VureroDorarurev.";
    case WM_APP_DIAL_REQUEST_SENT:
      return "Sending Auth Request (Dial) to VureroDorarurev.";
    case WM_APP_DIAL_RESPONSE:
      return "Auth Response Received (Dial) from VureroDorarurev.";
    default:
      return "";
  }
}

}  // namespace qel
