#pragma once
// A minimal console end of the control connection, written from the wire format: a TLS client
// over a TCP socket that sends and receives packets as they are, so that tests can see exactly
// what the server puts on the wire.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control/packet.h"
#include "drivers/remote_codes.h"
#include "standins/server/tests/wire_support.h"

namespace quillon::server::testing {

enum class Received {
  kPacket,
  // The connection ended before a header began.
  kClosed,
  // The connection ended inside a header or a payload.
  kTruncated,
};

class WireClient {
 public:
  WireClient() : context_(SSL_CTX_new(TLS_client_method()), &SSL_CTX_free) {}
  ~WireClient() {
    ssl_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  // Connects to 127.0.0.1 and runs the TLS handshake; reads wait at most receive_timeout_s.
  bool Connect(uint16_t port, int receive_timeout_s = 20) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return false;
    timeval timeout{receive_timeout_s, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    ssl_.reset(SSL_new(context_.get()));
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd_) != 1) return false;
    const bool ok = SSL_connect(ssl_.get()) == 1;
    ERR_clear_error();
    return ok;
  }

  int Handle() const { return fd_; }

  // The server's certificate in PEM form.
  std::string PeerCertificatePem() {
    X509* cert = SSL_get1_peer_certificate(ssl_.get());
    if (cert == nullptr) return {};
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    X509_free(cert);
    return pem;
  }

  bool SendRaw(const void* data, size_t size) {
    size_t done = 0;
    while (done < size) {
      const int n = SSL_write(ssl_.get(), static_cast<const uint8_t*>(data) + done,
                              static_cast<int>(size - done));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Send(uint32_t id, int32_t code, const std::vector<uint8_t>& payload = {}) {
    std::vector<uint8_t> bytes(kPacketHeaderSize + payload.size());
    EncodePacketHeader({id, code, static_cast<uint32_t>(payload.size())}, bytes.data());
    std::copy(payload.begin(), payload.end(), bytes.begin() + kPacketHeaderSize);
    return SendRaw(bytes.data(), bytes.size());
  }

  // Reads one packet whatever length its header announces.
  Received Receive(TPacketHeader& header, std::vector<uint8_t>& payload) {
    uint8_t bytes[kPacketHeaderSize];
    const size_t got = ReadUpTo(bytes, sizeof bytes);
    if (got == 0) return Received::kClosed;
    if (got < sizeof bytes) return Received::kTruncated;
    header = DecodePacketHeader(bytes);
    payload.assign(header.length, 0);
    if (ReadUpTo(payload.data(), payload.size()) < payload.size()) return Received::kTruncated;
    return Received::kPacket;
  }

  // Every packet of one request's answer, up to and including the first that is not a list
  // element.
  std::vector<std::pair<TPacketHeader, std::vector<uint8_t>>> ReceiveAnswer() {
    std::vector<std::pair<TPacketHeader, std::vector<uint8_t>>> packets;
    for (;;) {
      TPacketHeader header;
      std::vector<uint8_t> payload;
      if (Receive(header, payload) != Received::kPacket) break;
      packets.emplace_back(header, std::move(payload));
      if (header.code != kRemoteElement) break;
    }
    return packets;
  }

  struct Logon {
    int32_t first = -1;
    int32_t second = -1;
    bool server_proven = false;
  };
  Logon LogOn(const std::string& user, const std::string& password, uint32_t id = 1) {
    Logon result;
    const std::string c = "<1700000000.77>";
    TPacketHeader header;
    std::vector<uint8_t> payload;
    if (!Send(id, kReqLogon, Params().Str("MUTUAL-CRAM-MD5").Str(user).Str(c).Bytes()) ||
        Receive(header, payload) != Received::kPacket)
      return result;
    result.first = header.code;
    if (header.code != kRemoteContinue) return result;
    const std::string s = ReplyReader(payload).Str();
    if (!Send(id, kReqLogon, Params().Str(ClientProof(password, c, s)).Bytes()) ||
        Receive(header, payload) != Received::kPacket)
      return result;
    result.second = header.code;
    if (header.code == kRemoteOk)
      result.server_proven = ReplyReader(payload).Str() == ServerProof(password, c, s);
    return result;
  }

 private:
  size_t ReadUpTo(uint8_t* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
      const int n = SSL_read(ssl_.get(), buffer + done, static_cast<int>(size - done));
      if (n <= 0) {
        ERR_clear_error();
        break;
      }
      done += static_cast<size_t>(n);
    }
    return done;
  }

  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl_{nullptr, &SSL_free};
  int fd_ = -1;
};

}  // namespace quillon::server::testing
