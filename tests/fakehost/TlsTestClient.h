#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace qel::test {

// A plain OpenSSL client of a fake processor host: blocking socket with a 20 s limit on
// every read and write, the CA file as its only trust, a host name to check. One thread.
class TlsTestClient {
 public:
  // How a read ended.
  struct Reply {
    bool complete = false;  // a whole envelope (by its length prefix) arrived
    int ssl_error = SSL_ERROR_NONE;
    std::string bytes;
  };

  ~TlsTestClient() {
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    if (socket_ >= 0) close(socket_);
  }

  // Connects to 127.0.0.1:port and shakes hands; with verify, a certificate that fails
  // the check (CA file, host name, purpose, validity) ends the handshake.
  bool Connect(std::uint16_t port, const std::string& ca_file, const std::string& host = "localhost",
               bool verify = true) {
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr || SSL_CTX_load_verify_locations(context_, ca_file.c_str(), nullptr) != 1)
      return false;
    SSL_CTX_set_verify(context_, verify ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{20, 0};
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, socket_);
    SSL_set_tlsext_host_name(ssl_, host.c_str());
    SSL_set1_host(ssl_, host.c_str());
    return SSL_connect(ssl_) == 1;
  }

  // True when the connection ended inside a TLS record: part of one is held.
  bool HoldsPartialRecord() const { return ssl_ != nullptr && SSL_has_pending(ssl_) == 1; }

  long VerifyResult() const { return ssl_ != nullptr ? SSL_get_verify_result(ssl_) : X509_V_ERR_UNSPECIFIED; }

  // The common name of the peer certificate's subject or issuer.
  std::string PeerName(bool issuer) const {
    X509* certificate = SSL_get1_peer_certificate(ssl_);
    if (certificate == nullptr) return {};
    char text[256] = "";
    X509_NAME* name = issuer ? X509_get_issuer_name(certificate) : X509_get_subject_name(certificate);
    X509_NAME_get_text_by_NID(name, NID_commonName, text, sizeof text);
    X509_free(certificate);
    return text;
  }

  bool Send(const std::string& bytes) {
    return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
  }

  // Reads one envelope: the two length bytes, then the rest they announce.
  Reply ReadEnvelope() {
    Reply reply;
    std::size_t total = 2;
    while (reply.bytes.size() < total) {
      char buffer[4096];
      const std::size_t wanted = std::min(sizeof buffer, total - reply.bytes.size());
      const int n = SSL_read(ssl_, buffer, static_cast<int>(wanted));
      if (n <= 0) {
        reply.ssl_error = SSL_get_error(ssl_, n);
        return reply;
      }
      reply.bytes.append(buffer, static_cast<std::size_t>(n));
      if (reply.bytes.size() >= 2) {
        total =
            static_cast<unsigned char>(reply.bytes[0]) * 256u + static_cast<unsigned char>(reply.bytes[1]);
      }
    }
    reply.complete = true;
    return reply;
  }

 private:
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  int socket_ = -1;
};

}  // namespace qel::test
