#include "hostlink/DialModemClient.h"

#include <array>
#include <cstdio>
#include <utility>

#include "foundation/ConfigStore.h"
#include "foundation/ParamIndex.h"
#include "hostlink/DialBackupStatus.h"
#include "hostlink/HostEvents.h"
#include "hostlink/WaitWithMessagePump.h"
#include "platform/TermiosSerialDevice.h"
#include "platform/ThreadStart.h"
#include "transaction/TransactionStore.h"

namespace qel {
namespace {

constexpr char kInitCommand[] = "AT&FE0Q0V1&C1&Q6X4$F1&D2S7=23S12=4S25=8";
// Dial answers that name a failure, looked for in this order.
constexpr const char* kDialFailureWords[] = {"NO CARRIER", "ERROR",       "NO DIALTONE", "BUSY",
                                             "NO ANSWER",  "LINE IN USE", "DIGITAL"};

constexpr char kComPortNotOpenText[] = "Could not Open Com Port %d.";
constexpr char kDsrOffText[] =
    "DSR found Inactive on Com Port %d.\r\nMake Sure Velmora Device is Connected and Powered.";
constexpr char kCtsOffText[] =
    "CTS found Inactive on Com Port %d.\r\nYou may have a defective COM Port.\r\nIf you are emulating a COM "
    "Port,(USB to Serial Converter or equivalent)\r\nthe emulation may not fully support Flow "
    "Control.\r\nFlow Control is required.\r\n";
constexpr char kTransmitFailedText[] = "Com Port Transmit Failed!";
constexpr char kNoInitAnswerText[] = "Modem Failed - No Response to Init Command";
constexpr char kNoDialAnswerText[] = "Modem Failed - No Response to Dial Command";
constexpr char kNoConnectText[] = "Failed To Connect.";
constexpr char kHangUpFailedText[] = "Failed to Hang up Modem!";
constexpr char kShuttingDownText[] = "Dial Backup Server Shutting Down.";

// The text with its "%d" replaced by the port number.
std::string WithPort(std::string text, int port) {
  const std::size_t mark = text.find("%d");
  if (mark != std::string::npos) text.replace(mark, 2, std::to_string(port));
  return text;
}

}  // namespace

CDialModemClient::CDialModemClient() : CDialModemClient(MakeTermiosSerialDevice(), SystemWaitClock()) {}

CDialModemClient::CDialModemClient(std::unique_ptr<SerialDevice> device, WaitClock& clock)
    : clock_(clock), serial_port_(std::move(device), clock), last_activity_ms_(clock.NowMs()) {}

CDialModemClient::~CDialModemClient() {
  Stop();
  (void)serial_port_.Close();  // the thread closed it already; this covers a failed start
}

bool CDialModemClient::Start(int port) {
  Stop();  // one dial thread at a time
  port_ = port;
  char label[32];
  std::snprintf(label, sizeof label, "COM %02d", port);
  com_label_ = label;
  failed_.Reset();
  started_.Reset();
  stop_.Reset();
  if (!StartThread(dial_thread_, [this] { DialThreadMain(); })) return false;
  std::array<Event*, 2> events{&failed_, &started_};
  if (WaitWithMessagePump(events) == 1) return true;
  // The thread gave up and ends, or the application quits while it starts.
  Stop();
  return false;
}

void CDialModemClient::Stop() {
  stop_.Set();
  if (dial_thread_.joinable()) dial_thread_.join();
  started_.Reset();
}

std::string CDialModemClient::GetLastErrorText() const {
  MutexLock lock(error_mutex_);
  return last_error_text_;
}

void CDialModemClient::SetLastErrorText(const std::string& text) {
  MutexLock lock(error_mutex_);
  last_error_text_ = text;
}

void CDialModemClient::FailStart(const std::string& text) {
  SetLastErrorText(text);
  (void)serial_port_.Close();  // closing a port that failed its check cannot fail in a way that matters
  failed_.Set();
}

void CDialModemClient::DialThreadMain() {
  g_dialLineEvent.Reset();
  serial_port_.SetStopEvent(&stop_);
  if (!serial_port_.Open(port_, 19200, 'E', '7', '1')) {
    SetLastErrorText(WithPort(kComPortNotOpenText, port_));
    failed_.Set();
    return;
  }
  if (!CheckLineSignal(kDsrSignal)) return FailStart(WithPort(kDsrOffText, port_));
  if (!CheckLineSignal(kCtsSignal)) return FailStart(WithPort(kCtsOffText, port_));
  const CDialBackupServing serving;
  started_.Set();
  bool hang_up_tried = false;
  CRequestList copies;
  for (;;) {
    g_transactionStore.CopyAll(copies);
    for (const CRequest& copy : copies) {
      // Requests not started yet stay DialPending for the next dial thread.
      if (serial_port_.StopRequested()) break;
      if (copy.m_RequestState != RequestState::kDialPending ||
          copy.m_RequestMode != RequestMode::kEncrypted) {
        continue;
      }
      ServeRequest(copy.m_StoreId, hang_up_tried);
    }
    if (serial_port_.IsCarrierOn() && clock_.NowMs() - last_activity_ms_ > kIdleHangUpMs) {
      (void)HangUp();  // a line that does not drop is tried again on the next pass
    }
    if (serial_port_.WaitStop(kPassMs) == CSerialPort::kStopped) break;
    if (!serial_port_.IsCarrierOn() && g_dialLineEvent.IsSet()) g_dialLineEvent.Reset();
    copies.clear();
  }
  (void)serial_port_.Close();  // the line drops with the port
  g_dialLineEvent.Reset();
}

void CDialModemClient::ServeRequest(int store_id, bool& hang_up_tried) {
  // The entry as it is now: one that its client removed or that was settled while
  // earlier requests were on the line is not sent.
  CRequest request;
  if (!g_transactionStore.FindById(store_id, request) ||
      request.m_RequestState != RequestState::kDialPending ||
      request.m_RequestMode != RequestMode::kEncrypted) {
    return;
  }
  const auto settle = [&](int state, const std::string& error_text) {
    request.m_RequestState = state;
    request.m_Reply.m_HostErrorText = error_text;
    // An entry removed meanwhile has nobody left to answer.
    (void)g_transactionStore.ReplaceById(request.m_StoreId, request);
  };
  if (serial_port_.IsCarrierOn() && !hang_up_tried && request.m_ReversalAttemptCount > 0) {
    // A timeout reversal goes out on a fresh call.
    if (!HangUp() && !HangUp()) return settle(RequestState::kDialFailed, kHangUpFailedText);
  }
  if (!serial_port_.IsCarrierOn()) {
    hang_up_tried = false;
    if (!InitModem() || !Dial()) {
      return settle(RequestState::kDialFailed,
                    serial_port_.StopRequested() ? std::string(kShuttingDownText) : GetLastErrorText());
    }
  }
  // No carrier and no error: the request waits for the next pass.
  if (!serial_port_.IsCarrierOn()) return;
  g_dialLineEvent.Set();
  if (SendAndReceive(request)) {
    request.m_RequestState = RequestState::kDialAnswered;
    (void)g_transactionStore.ReplaceById(request.m_StoreId, request);  // as in settle
    return;
  }
  hang_up_tried = request.m_ReversalAttemptCount == 0;
  const std::string reason = GetLastErrorText();
  (void)HangUp();  // a line that stays up is dropped before the next reversal or idle
  settle(RequestState::kDialSentNoReply, reason);
}

bool CDialModemClient::CheckLineSignal(int signal) {
  if (signal == kDsrSignal) return serial_port_.IsDsrOn();
  if (signal == kCtsSignal) return serial_port_.IsCtsOn();
  return false;
}

bool CDialModemClient::InitModem() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    serial_port_.PurgeReceive();
    if (serial_port_.SendCommand(kInitCommand, true) != CSerialPort::kDone) {
      SetLastErrorText(kTransmitFailedText);
      return false;
    }
    std::string line;
    if (serial_port_.ReadLine(kInitAnswerMs, line) == CSerialPort::kDone) {
      SetLastErrorText(line);
      if (line.find("OK") != std::string::npos) return true;
    } else {
      SetLastErrorText(kNoInitAnswerText);
    }
  }
  return false;
}

bool CDialModemClient::Dial() {
  const CParamSet params = g_configStore.GetParamSettings().GetParamSet();
  const std::string command = "ATDT" + params.GetValue(ParamIndex::kDialPrefix) +
                              params.GetValue(ParamIndex::kAuthorizationPhoneNumber);
  if (serial_port_.SendCommand(command, true) != CSerialPort::kDone) {
    SetLastErrorText(kTransmitFailedText);
    return false;
  }
  std::string line;
  if (serial_port_.ReadLine(kDialAnswerMs, line) != CSerialPort::kDone) {
    SetLastErrorText(kNoDialAnswerText);
    return false;
  }
  if (line.find("CONNECT") != std::string::npos && serial_port_.WaitForCarrier(kConnectCarrierMs))
    return true;
  for (const char* word : kDialFailureWords) {
    if (line.find(word) != std::string::npos) {
      SetLastErrorText(line);
      return false;
    }
  }
  SetLastErrorText(kNoConnectText);
  return false;
}

bool CDialModemClient::HangUp() {
  if (g_dialLineEvent.IsSet()) g_dialLineEvent.Reset();
  return serial_port_.HangUp();
}

}  // namespace qel
