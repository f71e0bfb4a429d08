/*
 * Builds a throwaway PKI with OpenSSL at run time. Create makes a self-signed P-256 root CA, then
 * one server certificate per HostCertificate kind through MakeAndWrite, which generates a key,
 * builds the certificate in MakeCertificate and writes both as PEM through WritePem. Each step
 * reports failure as false or null, and the unique_ptr deleters free the OpenSSL objects on every
 * path. Shared keeps one instance per process in a temporary folder, and MakeForged adds more
 * self-signed certificates to that folder under numbered names.
 */
#include "tests/support/TestPki.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>

#include "tests/support/TempDirectory.h"

namespace qel::test {
namespace {

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

constexpr long kDay = 24 * 60 * 60;

// What goes into one certificate.
struct CertificateContent {
  std::string subject;         // common name
  std::string claimed_issuer;  // common name written as issuer when signed by its own key
  std::string alt_names;       // subjectAltName value; empty for none
  std::string usage;           // extendedKeyUsage value; empty for a CA
  long valid_from = -kDay;     // seconds from now
  long valid_until = 365 * kDay;
  bool rsa_key = false;  // RSA 2048 instead of P-256
};

// A signer: the issuing certificate and its key; a null certificate makes the new
// certificate sign itself.
struct Signer {
  X509* certificate = nullptr;
  EVP_PKEY* key = nullptr;
};

bool AddExtension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value) {
  // The extension is built from its text value in the given issuer/subject context; X509_add_ext
  // stores its own copy, so this one is freed whether or not adding succeeded.
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
  if (extension == nullptr) return false;
  const bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

bool SetCommonName(X509_NAME* name, const std::string& common_name) {
  // Every name gets O=QEL Test before its CN; length -1 takes the NUL-terminated length, and
  // location -1 appends the entry.
  const auto* organisation = reinterpret_cast<const unsigned char*>("QEL Test");
  const auto* text = reinterpret_cast<const unsigned char*>(common_name.c_str());
  return X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, organisation, -1, -1, 0) == 1 &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, text, -1, -1, 0) == 1;
}

[[nodiscard]] bool SetRandomSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // Clearing the top bit of the most significant byte keeps the 128-bit big-endian serial from
  // reading as negative in ASN.1.
  bytes[0] &= 0x7F;  // a positive number
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  const bool set =
      number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate)) != nullptr;
  BN_free(number);
  return set;
}

X509Ptr MakeCertificate(const CertificateContent& content, EVP_PKEY* key, const Signer& signer) {
  X509Ptr certificate(X509_new());
  // Version value 2 is X.509 v3, which extensions need; validity is relative to now, so valid_from
  // -86400 puts notBefore one day back.
  if (!certificate || X509_set_version(certificate.get(), 2) != 1 || !SetRandomSerial(certificate.get()) ||
      X509_gmtime_adj(X509_getm_notBefore(certificate.get()), content.valid_from) == nullptr ||
      X509_gmtime_adj(X509_getm_notAfter(certificate.get()), content.valid_until) == nullptr ||
      !SetCommonName(X509_get_subject_name(certificate.get()), content.subject) ||
      X509_set_pubkey(certificate.get(), key) != 1) {
    return nullptr;
  }
  const bool self_signed = signer.certificate == nullptr;
  // A self-signed certificate with a claimed issuer gets a separate issuer name, so its issuer
  // field names another party while its own key still signs it; otherwise the issuer is its own
  // subject or the signer's subject.
  if (self_signed && !content.claimed_issuer.empty()) {
    X509_NAME* issuer = X509_NAME_new();
    const bool named = issuer != nullptr && SetCommonName(issuer, content.claimed_issuer) &&
                       X509_set_issuer_name(certificate.get(), issuer) == 1;
    X509_NAME_free(issuer);
    if (!named) return nullptr;
  } else {
    X509* issuer = self_signed ? certificate.get() : signer.certificate;
    if (X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer)) != 1) return nullptr;
  }
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context gives the issuer certificate, whose key identifier the authority key identifier
  // copies, and the subject certificate, whose public key the "hash" subject key identifier is
  // computed from.
  X509V3_set_ctx(&context, self_signed ? certificate.get() : signer.certificate, certificate.get(), nullptr,
                 nullptr, 0);
  // An empty usage marks a CA, as for the root in Create; every server certificate gets CA:FALSE,
  // digitalSignature and its extendedKeyUsage.
  const bool ca = content.usage.empty();
  bool extended = AddExtension(certificate.get(), &context, NID_basic_constraints,
                               ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
                  AddExtension(certificate.get(), &context, NID_key_usage,
                               ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature") &&
                  AddExtension(certificate.get(), &context, NID_subject_key_identifier, "hash");
  // Self-signed certificates carry no authority key identifier; "keyid:always" makes the build
  // fail, not omit it, when the signer has no key identifier.
  if (!self_signed) {
    extended =
        extended && AddExtension(certificate.get(), &context, NID_authority_key_identifier, "keyid:always");
  }
  if (!ca) extended = extended && AddExtension(certificate.get(), &context, NID_ext_key_usage, content.usage);
  if (!content.alt_names.empty()) {
    extended = extended && AddExtension(certificate.get(), &context, NID_subject_alt_name, content.alt_names);
  }
  EVP_PKEY* signing_key = self_signed ? key : signer.key;
  // Any failed extension skips signing; the new key signs only when self-signed, otherwise the
  // signer's key signs under SHA-256.
  if (!extended || X509_sign(certificate.get(), signing_key, EVP_sha256()) <= 0) return nullptr;
  return certificate;
}

// The PEM text written by write into a memory BIO.
template <typename Write>
std::string PemText(Write write) {
  BIO* memory = BIO_new(BIO_s_mem());
  std::string text;
  if (memory != nullptr && write(memory)) {
    char* data = nullptr;
    // The memory BIO's data is not NUL-terminated, so the reported length bounds the copy; an
    // empty string stands for failure.
    const long length = BIO_get_mem_data(memory, &data);
    if (length > 0) text.assign(data, static_cast<std::size_t>(length));
  }
  BIO_free(memory);
  return text;
}

[[nodiscard]] bool WritePem(X509* certificate, EVP_PKEY* key, const CertificateFiles& files) {
  const std::string certificate_pem =
      PemText([&](BIO* bio) { return PEM_write_bio_X509(bio, certificate) == 1; });
  const std::string key_pem = PemText([&](BIO* bio) {
    return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  // The certificate file is 0644 and the unencrypted key 0600; an empty PEM fails before any file
  // is written.
  return !certificate_pem.empty() && !key_pem.empty() &&
         WriteFileWithMode(files.certificate, certificate_pem, 0644) &&
         WriteFileWithMode(files.key, key_pem, 0600);
}

CertificateFiles FilesNamed(const std::string& folder, const std::string& stem) {
  return {folder + "/" + stem + ".pem", folder + "/" + stem + "-key.pem"};
}

// Makes a key and a certificate for it and writes both; the reason in error on failure.
[[nodiscard]] bool MakeAndWrite(const CertificateContent& content, const Signer& signer,
                                const CertificateFiles& files, std::string* error) {
  // A failed key generation leaves key null and skips MakeCertificate, ending in the same message
  // as a failed certificate.
  KeyPtr key(content.rsa_key ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
  X509Ptr certificate = key ? MakeCertificate(content, key.get(), signer) : nullptr;
  if (!certificate) {
    if (error != nullptr) *error = "could not make the certificate " + content.subject;
    return false;
  }
  if (!WritePem(certificate.get(), key.get(), files)) {
    if (error != nullptr) *error = "could not write " + files.certificate;
    return false;
  }
  return true;
}

constexpr char kLocalNames[] = "DNS:localhost,IP:127.0.0.1";

}  // namespace

// These names are also the file stems in Create, so each kind needs a distinct one; a value
// outside the enum gives "unknown".
const char* HostCertificateName(HostCertificate kind) {
  switch (kind) {
    case HostCertificate::kGood:
      return "good";
    case HostCertificate::kExpired:
      return "expired";
    case HostCertificate::kWrongHost:
      return "wrong-host";
    case HostCertificate::kSelfSigned:
      return "self-signed";
    case HostCertificate::kWrongPurpose:
      return "wrong-purpose";
    case HostCertificate::kForgedNames:
      return "forged-names";
    case HostCertificate::kGoodRsa:
      return "good-rsa";
  }
  return "unknown";
}

std::unique_ptr<TestPki> TestPki::Create(const std::string& folder, std::string* error) {
  // The object exists before any certificate so its fields can be filled as files are written; on
  // failure it is discarded, and files already written stay in the folder.
  std::unique_ptr<TestPki> pki(new TestPki(folder));
  KeyPtr ca_key(EVP_EC_gen("P-256"));
  CertificateContent ca_content;
  ca_content.subject = "QEL Test Root CA";
  // The root is valid from a day ago for ten years and signs itself, since the empty Signer has no
  // certificate.
  ca_content.valid_until = 3650 * kDay;
  X509Ptr ca = ca_key ? MakeCertificate(ca_content, ca_key.get(), {}) : nullptr;
  const CertificateFiles ca_files = FilesNamed(folder, "ca");
  if (!ca || !WritePem(ca.get(), ca_key.get(), ca_files)) {
    if (error != nullptr) *error = "could not make the test CA in " + folder;
    return nullptr;
  }
  pki->ca_file_ = ca_files.certificate;

  const Signer by_ca{ca.get(), ca_key.get()};
  struct Made {
    HostCertificate kind;
    CertificateContent content;
    Signer signer;
  };
  const ForgedNames forged;
  // Entries follow CertificateContent field order (subject, claimed issuer, alt names, usage,
  // valid from, valid until, RSA); kExpired runs from 30 days ago to one day ago, and both
  // self-signed kinds pass an empty Signer.
  const Made made[] = {
      {HostCertificate::kGood, {"localhost", "", kLocalNames, "serverAuth"}, by_ca},
      {HostCertificate::kExpired, {"localhost", "", kLocalNames, "serverAuth", -30 * kDay, -kDay}, by_ca},
      {HostCertificate::kWrongHost,
       {kWrongHostName, "", std::string("DNS:") + kWrongHostName, "serverAuth"},
       by_ca},
      {HostCertificate::kSelfSigned, {"localhost", "", kLocalNames, "serverAuth"}, {}},
      {HostCertificate::kWrongPurpose, {"localhost", "", kLocalNames, "clientAuth"}, by_ca},
      {HostCertificate::kForgedNames, {forged.subject, forged.issuer, kLocalNames, "serverAuth"}, {}},
      {HostCertificate::kGoodRsa,
       {"localhost", "", kLocalNames, "serverAuth", -kDay, 365 * kDay, true},
       by_ca},
  };
  for (const Made& entry : made) {
    // files_ is indexed by the enum value, one slot per kind; on failure error keeps what
    // MakeAndWrite wrote for that kind.
    CertificateFiles& files = pki->files_[static_cast<int>(entry.kind)];
    files = FilesNamed(folder, HostCertificateName(entry.kind));
    if (!MakeAndWrite(entry.content, entry.signer, files, error)) return nullptr;
  }
  return pki;
}

const TestPki* TestPki::Shared() {
  struct SharedPki {
    // Members are built in declaration order, so the folder exists before this body runs; a failed
    // folder or Create leaves pki null.
    SharedPki() {
      if (!folder.Path().empty()) pki = Create(folder.Path());
    }
    TempDirectory folder{"qel-pki-"};
    std::unique_ptr<TestPki> pki;
  };
  // A function-local static is initialized once even under concurrent first calls; at exit pki
  // goes before folder, whose destructor removes every file.
  static const SharedPki shared;
  return shared.pki.get();
}

const CertificateFiles& TestPki::Files(HostCertificate kind) const { return files_[static_cast<int>(kind)]; }

bool TestPki::MakeForged(const ForgedNames& names, CertificateFiles& files, std::string* error) const {
  // One counter for the whole process, shared by every TestPki, so concurrent calls never reuse a
  // stem: the first call writes forged-1.pem and forged-1-key.pem.
  static std::atomic<int> next_number{1};
  files = FilesNamed(folder_, "forged-" + std::to_string(next_number++));
  const CertificateContent content{names.subject, names.issuer, kLocalNames, "serverAuth"};
  return MakeAndWrite(content, {}, files, error);
}

}  // namespace qel::test
