/*
 * TlsPeer owns a server context and a listener. Start spawns a thread that accepts a connection,
 * wraps it in a PeerSession, runs the handshake and then the test's script. An exception from any
 * of these is stored and handed back by Join. PeerSession frames traffic as packets (a fixed
 * header, then its payload), and ServeLogon uses it to play the two-round logon. ErrorCapture
 * gathers error-hook messages in static storage, because the hook is a bare function pointer.
 */
#pragma once
// A scripted TLS server for the connection tests: listens on 127.0.0.1 (a port the system
// chooses), accepts one connection with a certificate made in the test, then runs a script
// against it on its own thread. Also certificates, an error-hook capture and the server's half
// of the logon.

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "control/logon.h"
#include "control/packet.h"
#include "control/socket_wrapper.h"
#include "control/ssl_wrapper.h"
#include "drivers/driver_hooks.h"
#include "drivers/remote_codes.h"
#include "foundation/tld_params.h"
#include "testsupport/memory_channel.h"

namespace quillon::testing {

struct TestCertificate {
  // The PEM strings are what UseCertificatePem loads. The fingerprint comes from
  // CertificateFingerprint, so tests can compare it with what a client sees.
  std::string certificate_pem;
  std::string key_pem;
  std::string fingerprint;
  // Kept to sign other certificates.
  std::shared_ptr<EVP_PKEY> key;
  std::shared_ptr<X509> certificate;
};

// A certificate for common_name with the subject alternative names (e.g. "IP:127.0.0.1"),
// self-signed unless an issuer is given; a CA certificate when ca is set.
inline TestCertificate MakeCertificate(const std::string& common_name,
                                       const std::string& alt_names = {},
                                       const TestCertificate* issuer = nullptr, bool ca = false) {
  // A new P-256 key is made on each call, which is why ServerCertificate caches its result.
  std::shared_ptr<EVP_PKEY> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::shared_ptr<X509> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("certificate objects");
  // The shared atomic counter gives every certificate made in the process its own serial number,
  // even across threads.
  static std::atomic<long> serial{1};
  // The version field counts from zero, so 2 means an X.509 v3 certificate, which the extensions
  // below need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from one hour ago to one day ahead, so small clock differences do not make it not yet
  // valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                             0);
  X509_set_issuer_name(cert.get(),
                       issuer ? X509_get_subject_name(issuer->certificate.get()) : name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The extension context names the issuer's certificate, or this certificate itself when it is
  // self-signed, as the signer.
  X509V3_set_ctx(&ctx, issuer ? issuer->certificate.get() : cert.get(), cert.get(), nullptr,
                 nullptr, 0);
  auto add = [&](int nid, const std::string& value) {
    // Bad extension text throws. X509_add_ext stores its own copy, so the local extension is freed
    // right after.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) throw std::runtime_error("certificate extension");
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  };
  add(NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
  if (ca) add(NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!alt_names.empty()) add(NID_subject_alt_name, alt_names);
  // The certificate is signed with the issuer's key when an issuer is given, otherwise with its
  // own key.
  if (X509_sign(cert.get(), issuer ? issuer->key.get() : key.get(), EVP_sha256()) == 0)
    throw std::runtime_error("certificate signature");

  TestCertificate out;
  out.key = key;
  out.certificate = cert;
  out.fingerprint = CertificateFingerprint(cert.get());
  // Memory BIOs collect the PEM text. BIO_get_mem_data returns a pointer into the BIO and the
  // length, and the text is copied into the strings before the BIOs are freed.
  std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(BIO_new(BIO_s_mem()), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(cert_bio.get(), cert.get());
  // The key is written without a cipher, i.e. as unencrypted PEM.
  PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(cert_bio.get(), &data);
  out.certificate_pem.assign(data, static_cast<size_t>(size));
  size = BIO_get_mem_data(key_bio.get(), &data);
  out.key_pem.assign(data, static_cast<size_t>(size));
  return out;
}

// One shared server certificate: making keys costs time.
inline const TestCertificate& ServerCertificate() {
  // A function-local static is built once, on first use, even when called from several threads.
  static const TestCertificate certificate = MakeCertificate("control test", "IP:127.0.0.1");
  return certificate;
}

// Collects the error hook's messages (from any thread) while alive.
class ErrorCapture {
 public:
  // The constructor clears lines left by an earlier capture. A second capture alive at the same
  // time would share these lines, and the first destructor would remove the hook for both.
  ErrorCapture() {
    std::lock_guard lock(Mutex());
    Lines().clear();
    SetErrorHook(&OnError);
  }
  ~ErrorCapture() { SetErrorHook(nullptr); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;

  std::vector<std::string> Errors() const {
    std::lock_guard lock(Mutex());
    return Lines();
  }
  // Waits (a while) until the message has arrived.
  bool WaitFor(const std::string& text) const {
    // Polls up to 500 × 10 ms, about 5 s, and matches whole lines exactly.
    for (int i = 0; i < 500; ++i) {
      for (const std::string& line : Errors()) {
        if (line == text) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void OnError(const char* text) {
    std::lock_guard lock(Mutex());
    Lines().push_back(text);
  }
};

// The server's end of one accepted connection. Failures raise, ending the script.
class PeerSession {
 public:
  // socket_ is declared before ssl_, so the socket exists before the session is built on its
  // handle and outlives the session when both are destroyed.
  PeerSession(std::unique_ptr<TSocketWrapper> socket, TSSLContext& context)
      : socket_(std::move(socket)), ssl_(socket_->Handle(), false, context) {}

  bool Handshake() { return ssl_.Handshake(); }

  void ReadExactly(void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
      // A TLS read may return fewer bytes than asked. It loops, and any result of zero or less
      // throws.
      int n = ssl_.Read(bytes + done, static_cast<int>(size - done));
      if (n <= 0) throw std::runtime_error("peer: connection ended");
      done += static_cast<size_t>(n);
    }
  }
  SentPacket ReadPacket() {
    uint8_t raw[kPacketHeaderSize];
    ReadExactly(raw, sizeof raw);
    TPacketHeader header = DecodePacketHeader(raw);
    // The payload vector is sized from the decoded header length; a zero length skips the second
    // read.
    SentPacket packet{header.id, header.code, std::vector<uint8_t>(header.length)};
    if (header.length > 0) ReadExactly(packet.payload.data(), header.length);
    return packet;
  }
  // The next packet that is not a keep-alive.
  SentPacket ReadRequest() {
    for (;;) {
      SentPacket packet = ReadPacket();
      if (packet.id != kKeepAliveId) return packet;
    }
  }
  void WriteRaw(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      int n = ssl_.Write(bytes.data() + done, static_cast<int>(bytes.size() - done));
      if (n <= 0) throw std::runtime_error("peer: write failed");
      done += static_cast<size_t>(n);
    }
  }
  void Reply(uint32_t id, int32_t code, const std::vector<uint8_t>& payload = {}) {
    WriteRaw(Packet(id, code, payload));
  }
  // Reads until the console closes the connection; the packets read.
  std::vector<SentPacket> ReadUntilClosed() {
    std::vector<SentPacket> packets;
    try {
      // Any runtime_error from ReadPacket, including the end of the connection, stops the loop, so
      // only complete packets are returned.
      for (;;) packets.push_back(ReadPacket());
    } catch (const std::runtime_error&) {
    }
    return packets;
  }
  // Ends the connection without a closing alert, as a crashed server would.
  void Drop() { socket_->Close(); }

 private:
  std::unique_ptr<TSocketWrapper> socket_;
  TRealSSL ssl_;
};

inline std::vector<std::string> ReadStrings(const std::vector<uint8_t>& payload) {
  TltldStream stream;
  // The payload is copied into a stream and rewound, and strings are read until ReadStrParam
  // returns false, with the payload size as the limit. An empty payload skips the write.
  if (!payload.empty()) stream.WriteBuffer(payload.data(), static_cast<int64_t>(payload.size()));
  stream.SetPosition(0);
  std::vector<std::string> texts;
  std::string text;
  while (ReadStrParam(stream, static_cast<int64_t>(payload.size()), text)) texts.push_back(text);
  return texts;
}

enum class LogonOutcome { kAccept, kRejectProof, kFakeServerProof };

// What the console sent in the logon.
struct LogonSeen {
  std::string user;
  std::string client_challenge;
  std::string client_proof;
};

// The server's half of the logon.
inline LogonSeen ServeLogon(PeerSession& session, const std::string& password,
                            LogonOutcome outcome = LogonOutcome::kAccept,
                            const std::string& server_challenge = "<server.challenge@test>") {
  // The first request must carry the logon code and exactly three strings: the mechanism, the user
  // and the client challenge. It is answered with "continue" and the server challenge.
  SentPacket first = session.ReadRequest();
  std::vector<std::string> fields = ReadStrings(first.payload);
  if (first.code != kReqLogon || fields.size() != 3 || fields[0] != kLogonMechanism)
    throw std::runtime_error("peer: bad first logon request");
  LogonSeen seen{fields[1], fields[2], {}};
  session.Reply(first.id, kRemoteContinue, Params(server_challenge));

  // The second request must reuse the first one's id and carry one string, the client proof, which
  // is checked against ClientLogonProof.
  SentPacket second = session.ReadRequest();
  fields = ReadStrings(second.payload);
  if (second.id != first.id || second.code != kReqLogon || fields.size() != 1)
    throw std::runtime_error("peer: bad second logon request");
  seen.client_proof = fields[0];
  bool proof_ok =
      seen.client_proof == ClientLogonProof(password, seen.client_challenge, server_challenge);
  // A wrong proof or kRejectProof is answered with failure. kFakeServerProof sends success with a
  // proof made from another password, for testing whether the console rejects the server.
  // Otherwise the genuine server proof is sent.
  if (!proof_ok || outcome == LogonOutcome::kRejectProof) {
    session.Reply(second.id, kRemoteFailed);
  } else if (outcome == LogonOutcome::kFakeServerProof) {
    session.Reply(
        second.id, kRemoteOk,
        Params(ServerLogonProof("not the password", seen.client_challenge, server_challenge)));
  } else {
    session.Reply(second.id, kRemoteOk,
                  Params(ServerLogonProof(password, seen.client_challenge, server_challenge)));
  }
  return seen;
}

class TlsPeer {
 public:
  using Script = std::function<void(PeerSession&)>;

  explicit TlsPeer(const TestCertificate& certificate = ServerCertificate())
      : context_(TlsRole::kServer) {
    // Any set-up failure throws. Port is valid right after construction, before Start.
    if (!context_.SetOptions(false, true) ||
        !context_.UseCertificatePem(certificate.certificate_pem, certificate.key_pem) ||
        !listener_.Listen("127.0.0.1", 0))
      throw std::runtime_error("peer: set-up failed");
  }
  ~TlsPeer() { Join(); }
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  int Port() const { return listener_.LocalPort(); }

  // Accepts one connection, runs the handshake, then the script.
  void Start(Script script) {
    thread_ = std::thread([this, script = std::move(script)] {
      try {
        std::unique_ptr<TSocketWrapper> socket = listener_.Accept();
        // A null socket, e.g. when Join has shut the listener down before any client came, ends
        // the thread quietly.
        if (!socket) return;
        PeerSession session(std::move(socket), context_);
        if (!session.Handshake()) throw std::runtime_error("peer: handshake failed");
        script(session);
      } catch (const std::exception& e) {
        std::lock_guard lock(mutex_);
        failure_ = e.what();
      }
      // OpenSSL's error queue is per thread, so it is drained here before the thread ends.
      TRealSSL::ErrorText();
    });
  }

  // Waits for the script to end; an accept still waiting is given up. Returns the script's
  // failure, empty when it ran to its end.
  std::string Join() {
    if (thread_.joinable()) {
      // Shutting the listener down wakes an Accept that is still waiting, so the join cannot hang.
      // The destructor calls Join, so the thread is never left joinable when the peer is
      // destroyed.
      listener_.Shutdown();
      thread_.join();
    }
    std::lock_guard lock(mutex_);
    return failure_;
  }

 private:
  TSSLContext context_;
  TSocketWrapper listener_;
  std::thread thread_;
  // Guards failure_, which the peer thread writes and Join reads.
  std::mutex mutex_;
  std::string failure_;
};

}  // namespace quillon::testing
