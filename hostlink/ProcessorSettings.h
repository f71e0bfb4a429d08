#pragma once

#include <span>
#include <string>

#include "hostlink/HostList.h"
#include "platform/Result.h"

namespace qel {

// The processor's endpoints and trust anchors, from the file processor.conf in the
// working directory: NAME=VALUE lines (blank lines and lines starting with '#' are
// ignored), HOST_A=name[:port] and HOST_B=name[:port] (port 443 when not given), and
// optionally CA_FILE=path, a PEM file whose certificates replace the system's trust
// store for the host's certificate check. The same file may name the serial device of
// COM port n as COMn=path (n from 1 to 255), which the dial-backup client reads
// (ComPortPath.h).
struct ProcessorSettings {
  CHostEndpoint host_a;
  CHostEndpoint host_b;
  std::string ca_file;  // empty: the system's trust store
};

inline constexpr char kProcessorSettingsFile[] = "processor.conf";

// Every name processor.conf may hold, in this order: HOST_A, HOST_B, CA_FILE, then COM1
// to COM255 (so COMn has index kFirstComPortName + n - 1).
std::span<const char* const> ProcessorSettingNames();
inline constexpr std::size_t kFirstComPortName = 3;

// Parses processor.conf text; an error names the faulty line or the missing name.
Result<ProcessorSettings> ParseProcessorSettings(const std::string& text);

// Reads (ReadWholeFile: a regular file within kMaxWholeFileSize) and parses the file at
// path; an error carries a complete message for the log (a missing file says so, a file
// that cannot be read or parsed is "refused" with the reason). Changes nothing:
// ConfigureHostLink applies what it reads.
Result<ProcessorSettings> ReadProcessorSettings(const std::string& path);

// Reads processor.conf (or path), sets g_hostList's two endpoints and the trust anchors
// of g_securityProvider, and logs a warning when VERIFY SSL CERTIFICATE is not "Y".
// An error carries a complete message for the log (a missing file says so).
Status ConfigureHostLink();
Status ConfigureHostLink(const std::string& path);

}  // namespace qel
