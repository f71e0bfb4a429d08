#pragma once

namespace qel {

// Whether a dial-backup thread is serving DialPending requests right now: true from the
// moment a dial thread found its modem ready until that thread ends. The host
// dispatcher reads it so that a request handed to the dial path does not wait for a
// thread that is not there. Any thread.
bool IsDialBackupServing();

// Marks the calling dial thread as serving for the lifetime of the object.
class CDialBackupServing {
 public:
  CDialBackupServing();
  ~CDialBackupServing();
  CDialBackupServing(const CDialBackupServing&) = delete;
  CDialBackupServing& operator=(const CDialBackupServing&) = delete;
};

}  // namespace qel
