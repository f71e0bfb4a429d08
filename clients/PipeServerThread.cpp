#include "clients/PipeServerThread.h"

#include <cerrno>

#include "clients/PipeServer.h"
#include "platform/MessageSocket.h"
#include "platform/ThreadStart.h"

namespace qel {
namespace {

constexpr int kBacklog = 16;

}  // namespace

std::string EncodeNumberAsLetters(std::uint32_t number) {
  std::string text;
  do {
    const unsigned digit = number % 10;
    text += digit == 0 ? 'J' : static_cast<char>('A' + digit - 1);
    number /= 10;
  } while (number != 0);
  return text;
}

CPipeServerThread::~CPipeServerThread() {
  if (IsRunning()) (void)Stop();           // nobody to tell; a thread still there is joined below
  if (thread_.joinable()) thread_.join();  // a thread that ended by itself
}

bool CPipeServerThread::Start(const std::string& name) {
  if (IsRunning()) {
    last_error_ = EBUSY;
    return false;
  }
  if (thread_.joinable()) thread_.join();
  if (stop_event_.Descriptor() < 0) {  // the loop could not be woken for the stop
    last_error_ = EMFILE;
    return false;
  }
  path_ = folder_ + "/" + name;
  const int listener = CreateMessageListener(path_, secure_, kBacklog);
  if (listener < 0) {
    last_error_ = LastMessageSocketError();
    return false;
  }
  stop_event_.Reset();
  thread_ended_.store(false);
  if (!StartThread(thread_, [this, listener] { ThreadProc(listener); })) {
    last_error_ = EAGAIN;
    thread_ended_.store(true);
    CloseMessageSocket(listener);
    RemoveMessageSocketFile(path_);
    return false;
  }
  return true;
}

bool CPipeServerThread::Stop() {
  if (!thread_.joinable()) return false;
  stop_event_.Set();
  thread_.join();
  return exit_code_ == 1;
}

bool CPipeServerThread::IsRunning() const { return thread_.joinable() && !thread_ended_.load(); }

void CPipeServerThread::ThreadProc(int listener) {
  int result;
  {
    CPipeServer server(stop_event_.Descriptor(), listener, user_data_, callback_);
    result = server.Run();
  }  // every client connection and the listening socket are closed here
  RemoveMessageSocketFile(path_);
  exit_code_ = result;
  thread_ended_.store(true);
}

}  // namespace qel
