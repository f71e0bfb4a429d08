#pragma once

namespace qel {

// The traffic messages the host link posts to the traffic list (the original platform's
// WM_APP is 0x8000); both message parameters are always 0.
inline constexpr int kWmApp = 0x8000;
inline constexpr int WM_APP_IP_REQUEST_SENT = kWmApp + 4;
inline constexpr int WM_APP_IP_RESPONSE = kWmApp + 5;
inline constexpr int WM_APP_DIAL_REQUEST_SENT = kWmApp + 6;
inline constexpr int WM_APP_DIAL_RESPONSE = kWmApp + 7;

// Receives posted traffic messages; Post is called from worker threads and must only
// queue the message for the window's own thread, never wait for it.
class CTrafficSink {
 public:
  virtual ~CTrafficSink() = default;
  virtual void Post(int message) = 0;
};

// Installs the traffic list's sink (nullptr: none). Set before the interfaces start and
// cleared after they stop; the sink must outlive its installation.
void SetTrafficSink(CTrafficSink* sink);

// Posts the message to the installed sink; without one it is dropped.
void PostTrafficMessage(int message);

}  // namespace qel
