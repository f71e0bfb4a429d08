#pragma once

#include <memory>
#include <string>

namespace qel::test {

// The kinds of certificate a fake processor host can present.
enum class HostCertificate {
  kGood,          // from the test CA; SAN DNS:localhost and IP:127.0.0.1; serverAuth
  kExpired,       // as kGood, but its validity ended a day ago
  kWrongHost,     // from the test CA, for kWrongHostName only
  kSelfSigned,    // as kGood, but signed by its own key instead of the CA
  kWrongPurpose,  // from the test CA, for localhost, but clientAuth only
  kForgedNames,   // signed by its own key; subject and issuer names that only look right
  kGoodRsa,       // as kGood, but with an RSA key
};

// Text for messages ("good", "expired", ...).
const char* HostCertificateName(HostCertificate kind);

// The names a forged certificate carries: a subject common name that looks like a
// processor gateway host and an issuer common name with the words "certificate
// authority" in it. The certificate is signed by its own key, whatever its issuer says,
// and names localhost and 127.0.0.1 in its alternative names, so only a check of its
// signer refuses it.
struct ForgedNames {
  std::string subject = "gateway1.processor-host.example.com";
  std::string issuer = "Processor Host Secure Server Certificate Authority";
};

// The name the kWrongHost certificate is made for.
inline constexpr char kWrongHostName[] = "other-host.example.com";

// A certificate and its private key as PEM files.
struct CertificateFiles {
  std::string certificate;
  std::string key;
};

// A test CA and one server certificate of each HostCertificate kind, made at run time
// with OpenSSL (P-256 keys, RSA 2048 for kGoodRsa) as PEM files in a folder: ca.pem (the file clients trust),
// ca-key.pem, and <kind>.pem / <kind>-key.pem. Key files have mode 0600. Immutable once
// made; safe to share between threads.
class TestPki {
 public:
  // Makes everything in folder, which must exist. Null with the reason in error when
  // OpenSSL or a file failed.
  static std::unique_ptr<TestPki> Create(const std::string& folder, std::string* error = nullptr);
  // One set per process, made on first use in a temporary folder that is removed at
  // exit; null when it could not be made. Safe to call from any thread.
  static const TestPki* Shared();

  const std::string& Folder() const { return folder_; }
  // The test CA certificate: the CA file a client trusts.
  const std::string& CaFile() const { return ca_file_; }
  const CertificateFiles& Files(HostCertificate kind) const;

  // Makes one more forged-names certificate with these names, as forged-<n>.pem files
  // in the folder. False with the reason in error on failure. Thread-safe.
  [[nodiscard]] bool MakeForged(const ForgedNames& names, CertificateFiles& files,
                                std::string* error = nullptr) const;

 private:
  explicit TestPki(std::string folder) : folder_(std::move(folder)) {}

  std::string folder_;
  std::string ca_file_;
  CertificateFiles files_[7];  // by HostCertificate
};

}  // namespace qel::test
