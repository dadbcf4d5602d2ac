#pragma once
// The TLS wrapper over OpenSSL: a context (TSSLContext) and one session over a socket
// (TRealSSL), usable for either side of the control connection. A session is not safe for use
// by two threads at once: its owner serialises every call on it.

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

namespace quillon {

// Loads the library's error strings once per process; called by every context. The library
// locks its shared state itself, so no locking hooks are installed.
void InitTlsLibrary();

// The oldest protocol version that contexts set up from now on accept, one setting for the
// process: TLS1_VERSION, TLS1_1_VERSION, TLS1_2_VERSION (the default) or TLS1_3_VERSION. Any
// other value is refused (false) and changes nothing.
bool SetMinimumTlsVersion(int version);
int MinimumTlsVersion();
// The version of "1.0", "1.1", "1.2" or "1.3"; 0 for any other text.
int TlsVersionFromText(std::string_view text);

enum class TlsRole { kClient, kServer };

class TSSLContext {
 public:
  // A version-flexible context for the role (MinimumTlsVersion at least once SetOptions ran) with
  // a fixed session-id context. Raises Error("Error creating SSL context") when the library
  // refuses.
  explicit TSSLContext(TlsRole role = TlsRole::kClient);
  ~TSSLContext();
  TSSLContext(const TSSLContext&) = delete;
  TSSLContext& operator=(const TSSLContext&) = delete;

  // Verification mode := (flags >> 1) & 7 (1 verify the peer, 2 fail without a peer
  // certificate, 4 verify once), keeping the library's verdict; depth as given. Flags 1 leave
  // verification off.
  bool SetVerify(int flags, int depth);
  // The library's interoperability workarounds without SSL 2 and 3, at least the version of
  // MinimumTlsVersion (below TLS 1.2 the library's security level goes down to 0, without which
  // it refuses those versions' SHA-1 and MD5 handshake hashes); ephemeral Diffie-Hellman with the
  // library's built-in parameters sized to the key when asked; automatic retry of reads and
  // writes over a blocking socket when asked.
  bool SetOptions(bool use_ephemeral_dh, bool auto_retry);
  // True when the library accepts at least one cipher of the list.
  bool SetCipherList(const std::string& list);
  // Trusted certificates (PEM) against which a peer's chain is verified.
  bool LoadVerifyFile(const std::string& ca_file);
  // Server side: the certificate and its private key, as PEM text or PEM files.
  bool UseCertificatePem(const std::string& certificate_pem, const std::string& key_pem);
  bool UseCertificateFiles(const std::string& certificate_file, const std::string& key_file);

  SSL_CTX* Native() const { return context_; }

 private:
  SSL_CTX* context_ = nullptr;
};

class TRealSSL {
 public:
  // A session in connect (client) or accept state over the socket handle, which the session
  // never closes. Raises Error("Error creating SSL") or Error("Error creating Socket BIO").
  TRealSSL(int socket_handle, bool client, TSSLContext& context);
  // Frees the session and clears the calling thread's error queue.
  ~TRealSSL();
  TRealSSL(const TRealSSL&) = delete;
  TRealSSL& operator=(const TRealSSL&) = delete;

  // True when the handshake completed.
  bool Handshake();
  // Resets the session for reuse.
  void Clear();
  // One library read or write; the library's count or error value as is.
  int Read(void* buffer, int size);
  // True when received bytes wait in the session's buffers, so a Read would not wait.
  bool HasPending() const;
  int Write(const void* data, int size);
  // The library's classification (SSL_ERROR_...) of a Handshake, Read or Write result.
  int ResultCode(int result) const;
  // Sends the closing alert; no wait for the peer's.
  void SendClose();

  // Client side: the server name sent in the handshake (names only, not dotted addresses).
  void SetServerName(const std::string& host);
  // Client side: the handshake fails unless the peer's chain verifies against the context's
  // trusted certificates and the certificate is issued to host (a name or a dotted address).
  bool RequirePeerVerification(const std::string& host);
  // The verification verdict of the last handshake (X509_V_OK when verified or not asked).
  long VerifyResult() const;
  // The SHA-256 fingerprint of the peer's certificate; empty when the peer sent none.
  std::string PeerFingerprint() const;

  // Drains the calling thread's error queue into lines "File: f (n); ErrCode: c;" with
  // " ErrorData: text;" when an entry carries a text, joined by CR LF.
  static std::string ErrorText();

  SSL* Native() const { return ssl_; }

 private:
  SSL* ssl_ = nullptr;
};

// "AB:CD:..." (upper-case hexadecimal, colon-separated) of the certificate's SHA-256 digest.
std::string CertificateFingerprint(const X509* certificate);
// The fingerprint of the first certificate of a PEM file; empty when none can be read.
std::string PemFileFingerprint(const std::string& file_name);

}  // namespace quillon
