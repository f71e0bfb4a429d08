/*
 * Builds trust stores from the system's default locations or from one PEM file, and checks a
 * conversation's server certificate against one. A check borrows the leaf and the sent chain from
 * the connection, then runs under the store's mutex through RunCheck. The check sets up a
 * verification context for a TLS server and the server's name, verifies, and maps the library's
 * error code to a certerr:: code. Every failing path clears the library's error queue, so nothing
 * left there is read by a later call on the same thread.
 */
#include "platform/TlsCertificateCheck.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "platform/FileSystem.h"
#include "platform/Socket.h"

namespace qel {
namespace {

// The original platform's SSL policy error closest to the library's verification error.
std::int32_t PolicyErrorFor(int error) {
  // Example: a leaf past its notAfter date fails with X509_V_ERR_CERT_HAS_EXPIRED and becomes
  // certerr::kExpired; any code not listed here becomes certerr::kTrustFail.
  switch (error) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD:
      return certerr::kExpired;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED:
      return certerr::kUntrustedRoot;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_CHAIN_TOO_LONG:
      return certerr::kChaining;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return certerr::kCommonNameInvalid;
    case X509_V_ERR_INVALID_PURPOSE:
      return certerr::kWrongUsage;
    case X509_V_ERR_CERT_REVOKED:
      return certerr::kRevoked;
    case X509_V_ERR_UNABLE_TO_GET_CRL:
      return certerr::kNoRevocationCheck;
    case X509_V_ERR_PATH_LENGTH_EXCEEDED:
      return certerr::kPathLenConst;
    case X509_V_ERR_INVALID_CA:
      return certerr::kRole;
    case X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION:
      return certerr::kCritical;
    case X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY:
    case X509_V_ERR_INVALID_EXTENSION:
    case X509_V_ERR_INVALID_NON_CA:
      return certerr::kMalformed;
    default:
      return certerr::kTrustFail;
  }
}

// Adds every certificate and CRL of the PEM text to store, as the library's own lookup of
// a PEM file does; false when the text holds none, or one cannot be read or added. Never
// asks for a pass phrase.
bool AddPemCertificatesAndCrls(X509_STORE* store, const std::string& pem) {
  // A read-only memory source over the text: pem must stay alive and unchanged until the source is
  // freed just below.
  BIO* text = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  pem_password_cb* const no_pass_phrase = [](char*, int, int, void*) { return 0; };
  STACK_OF(X509_INFO)* items =
      text != nullptr ? PEM_X509_INFO_read_bio(text, nullptr, no_pass_phrase, nullptr) : nullptr;
  // The parsed items no longer need the source, so it is freed before the store is filled.
  BIO_free(text);
  if (items == nullptr) return false;
  int added = 0;
  bool failed = false;
  // The loop stops at the first certificate or CRL the store refuses, and the result is then
  // false.
  for (int i = 0; i < sk_X509_INFO_num(items) && !failed; ++i) {
    const X509_INFO* item = sk_X509_INFO_value(items, i);
    if (item->x509 != nullptr) {
      failed = X509_STORE_add_cert(store, item->x509) != 1;
      ++added;
    }
    if (item->crl != nullptr && !failed) {
      failed = X509_STORE_add_crl(store, item->crl) != 1;
      ++added;
    }
  }
  // The store takes its own references to what it added, so the parsed items can all be freed
  // here.
  sk_X509_INFO_pop_free(items, X509_INFO_free);
  // Example: text holding only a private key parses to items with neither certificate nor CRL, so
  // added stays 0 and the result is false.
  return added > 0 && !failed;
}

}  // namespace

Result<std::shared_ptr<const TlsTrustStore>> TlsTrustStore::SystemDefault() {
  X509_STORE* store = X509_STORE_new();
  // X509_STORE_set_default_paths loads the library's default CA file and directory;
  // X509_STORE_free does nothing with null, which covers a failed X509_STORE_new.
  if (store == nullptr || X509_STORE_set_default_paths(store) != 1) {
    X509_STORE_free(store);
    ERR_clear_error();
    return Status::Error("The system's trust store could not be loaded");
  }
  // The constructor is private, so std::make_shared cannot reach it and the pointer is built from
  // new.
  return std::shared_ptr<const TlsTrustStore>(new TlsTrustStore(store));
}

Result<std::shared_ptr<const TlsTrustStore>> TlsTrustStore::FromCaFile(const std::string& ca_file) {
  // Read here, not by the library, so that the file is checked as every configuration file is.
  std::string pem;
  const Status read = ReadWholeFile(ca_file, pem);
  if (!read.IsOk()) {
    // The error number of the failed read is kept, next to its text.
    return Status::Error("CA file " + ca_file + " could not be read: " + read.ErrorText(),
                         read.ErrorNumber());
  }
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr || !AddPemCertificatesAndCrls(store, pem)) {
    X509_STORE_free(store);
    ERR_clear_error();
    return Status::Error("CA file " + ca_file + " could not be read as PEM certificates");
  }
  return std::shared_ptr<const TlsTrustStore>(new TlsTrustStore(store));
}

TlsTrustStore::~TlsTrustStore() { X509_STORE_free(store_); }

CertCheckResult CheckServerCertificate(const TlsClientContext& context, const TlsTrustStore& trust,
                                       const std::string& server_name) {
  SSL* ssl = context.Connection();
  // The leaf is borrowed from ssl without a reference of its own and stays valid only while the
  // conversation does.
  X509* leaf = ssl != nullptr ? SSL_get0_peer_certificate(ssl) : nullptr;
  if (leaf == nullptr) return {CertCheckStep::kNoCertificate, sec::kNoCredentials};
  // Passed as untrusted certificates: they may serve as intermediates but are never trusted by
  // themselves.
  STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl);

  // The lambda runs at once, under the store's mutex, so capturing leaf, sent and server_name by
  // reference is sound.
  return trust.RunCheck([&](X509_STORE* store) {
    X509_STORE_CTX* check = X509_STORE_CTX_new();
    if (check == nullptr || X509_STORE_CTX_init(check, store, leaf, sent) != 1) {
      X509_STORE_CTX_free(check);
      ERR_clear_error();
      return CertCheckResult{CertCheckStep::kChainFailed, sec::kInsufficientMemory};
    }
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(check);
    // The ssl_server defaults and the SSL_SERVER purpose make each certificate's usage be checked
    // for a TLS server; a name length of 0 makes set1_host take the whole C string.
    const bool named =
        X509_STORE_CTX_set_default(check, "ssl_server") == 1 &&
        X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER) == 1 &&
        (IsIpAddressLiteral(server_name) ? X509_VERIFY_PARAM_set1_ip_asc(param, server_name.c_str()) == 1
                                         : X509_VERIFY_PARAM_set1_host(param, server_name.c_str(), 0) == 1);
    if (!named) {
      X509_STORE_CTX_free(check);
      ERR_clear_error();
      return CertCheckResult{CertCheckStep::kPolicyFailed, sec::kWrongPrincipal};
    }
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);

    // 1 means the chain was built and accepted, 0 means it was refused with an error code in
    // check, and a negative value means verification could not run.
    const int verified = X509_verify_cert(check);
    // Left at kPassed with status 0 when verified is 1.
    CertCheckResult result;
    if (verified < 0) {
      result = {CertCheckStep::kPolicyFailed, sec::kInternalError};
    } else if (verified == 0) {
      result = {CertCheckStep::kPolicyError, PolicyErrorFor(X509_STORE_CTX_get_error(check))};
    }
    X509_STORE_CTX_free(check);
    ERR_clear_error();
    return result;
  });
}

}  // namespace qel
