/*
 * Wraps OpenSSL for the control connection. TSSLContext creates a version-flexible context for one
 * role, and SetOptions, SetVerify, SetCipherList and the certificate loaders then configure it.
 * TRealSSL creates a session from that context and attaches a custom socket BIO, which never
 * closes the handle and sends with MSG_NOSIGNAL. SetOptions reads the process-wide minimum version
 * at the moment it runs, so SetMinimumTlsVersion must come before contexts are configured. Free
 * functions turn the thread's error queue into text and certificates into SHA-256 fingerprints.
 */
#include "control/ssl_wrapper.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>

#include "foundation/ascii_text.h"
#include "foundation/error.h"

namespace quillon {

namespace {

// The session-id context every context of this program shares.
constexpr unsigned char kSessionIdContext[4] = {'Q', 'C', 'T', 'L'};

// A BIO over a socket handle that it never closes. Unlike the library's own socket BIO it sends
// with MSG_NOSIGNAL: a peer that has gone makes a write fail instead of raising SIGPIPE.
int SocketOf(BIO* bio) {
  // The handle lives in the BIO's data pointer as an integer cast through intptr_t (see
  // NewSocketBio), so no allocation backs it and nothing needs freeing.
  return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

// These are the errno values a non-blocking socket gives when the call should simply be tried
// again later.
bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

// Retry flags are cleared first so a flag left from an earlier call cannot make this failure look
// retryable. A would-block sets the retry flag and returns -1, which the library reports as
// SSL_ERROR_WANT_WRITE. Any other error returns -1 without the flag, which the library reports as
// a system-call error. EINTR is retried at once.
int SocketBioWrite(BIO* bio, const char* data, int size) {
  BIO_clear_retry_flags(bio);
  if (size <= 0) return 0;
  for (;;) {
    ssize_t n = ::send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) BIO_set_retry_write(bio);
    return -1;
  }
}

// Same scheme as SocketBioWrite. A recv of 0 (the peer closed its side) is passed on as 0, so the
// library sees end of stream.
int SocketBioRead(BIO* bio, char* buffer, int size) {
  BIO_clear_retry_flags(bio);
  if (size <= 0) return 0;
  for (;;) {
    ssize_t n = ::recv(SocketOf(bio), buffer, static_cast<size_t>(size), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno == EINTR) continue;
    if (WouldBlock(errno)) BIO_set_retry_read(bio);
    return -1;
  }
}

// Flush succeeds without doing anything because writes go straight to the socket. The close flag
// always reads BIO_NOCLOSE, and setting it is accepted but ignored, so the BIO never closes the
// handle. Unsupported commands return 0.
long SocketBioCtrl(BIO* bio, int command, long, void* pointer) {
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_C_GET_FD:
      if (pointer) *static_cast<int*>(pointer) = SocketOf(bio);
      return SocketOf(bio);
    case BIO_CTRL_GET_CLOSE:
      return BIO_NOCLOSE;
    case BIO_CTRL_SET_CLOSE:
      return 1;
    default:
      return 0;
  }
}

// A new BIO starts uninitialised and without a handle; NewSocketBio sets both.
int SocketBioCreate(BIO* bio) {
  BIO_set_init(bio, 0);
  BIO_set_data(bio, nullptr);
  return 1;
}

// There is nothing to release, because the handle is never closed and the data pointer holds no
// allocation.
int SocketBioDestroy(BIO* bio) {
  return bio ? 1 : 0;
}

// The method table is built once, under the language's thread-safe static initialisation. If
// BIO_meth_new fails, null is kept, and every later NewSocketBio returns null, which TRealSSL
// turns into an Error.
const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "control socket");
    if (m) {
      BIO_meth_set_write(m, SocketBioWrite);
      BIO_meth_set_read(m, SocketBioRead);
      BIO_meth_set_ctrl(m, SocketBioCtrl);
      BIO_meth_set_create(m, SocketBioCreate);
      BIO_meth_set_destroy(m, SocketBioDestroy);
    }
    return m;
  }();
  return method;
}

// The caller owns the returned BIO until it hands it to SSL_set_bio.
BIO* NewSocketBio(int socket_handle) {
  const BIO_METHOD* method = SocketBioMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) return nullptr;
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(socket_handle)));
  BIO_set_init(bio, 1);
  return bio;
}

// The verify callback changes nothing: a failed chain check still fails the handshake whenever the
// verify mode asks for peer verification.
int KeepVerdict(int preverify_ok, X509_STORE_CTX*) {
  return preverify_ok;
}

bool IsDottedAddress(const std::string& host) {
  in_addr address;
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

struct TlsVersionName {
  std::string_view text;
  int version;
};

// The versions a minimum may name.
constexpr TlsVersionName kTlsVersions[] = {
    {"1.0", TLS1_VERSION},
    {"1.1", TLS1_1_VERSION},
    {"1.2", TLS1_2_VERSION},
    {"1.3", TLS1_3_VERSION},
};

// The oldest protocol version of the contexts set up from now on.
std::atomic<int> minimum_tls_version{TLS1_2_VERSION};

}  // namespace

// Only the four constants of kTlsVersions are stored; SSL 3 or 0, for example, returns false and
// leaves the setting unchanged. Contexts whose SetOptions already ran keep their minimum.
bool SetMinimumTlsVersion(int version) {
  for (const TlsVersionName& known : kTlsVersions) {
    if (known.version == version) {
      minimum_tls_version.store(version);
      return true;
    }
  }
  return false;
}

int MinimumTlsVersion() {
  return minimum_tls_version.load();
}

// The text must match exactly: "1.2" gives TLS1_2_VERSION, while "1.2 " or "TLS1.2" gives 0, which
// SetMinimumTlsVersion then refuses.
int TlsVersionFromText(std::string_view text) {
  for (const TlsVersionName& known : kTlsVersions) {
    if (known.text == text) return known.version;
  }
  return 0;
}

void InitTlsLibrary() {
  static std::once_flag once;
  // call_once keeps contexts built at the same time on several threads from initialising twice.
  std::call_once(once, [] {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  });
}

TSSLContext::TSSLContext(TlsRole role) {
  InitTlsLibrary();
  context_ = SSL_CTX_new(role == TlsRole::kClient ? TLS_client_method() : TLS_server_method());
  if (!context_) throw Error("Error creating SSL context");
  // Without a session-id context, the library refuses to resume sessions on a server that verifies
  // its clients.
  SSL_CTX_set_session_id_context(context_, kSessionIdContext, sizeof kSessionIdContext);
  // The library reads as much as the socket holds instead of a record header and then its body:
  // a listing of many records costs far fewer system calls.
  SSL_CTX_set_read_ahead(context_, 1);
}

TSSLContext::~TSSLContext() {
  SSL_CTX_free(context_);
}

bool TSSLContext::SetVerify(int flags, int depth) {
  // Bit 0 of flags is dropped. Flags 3 give (3>>1)&7 = 1, SSL_VERIFY_PEER; flags 7 give 3, peer
  // verification plus failure when the peer sends no certificate; flags 1 give 0. The method
  // always returns true.
  SSL_CTX_set_verify(context_, (flags >> 1) & 7, KeepVerdict);
  SSL_CTX_set_verify_depth(context_, depth);
  return true;
}

bool TSSLContext::SetOptions(bool use_ephemeral_dh, bool auto_retry) {
  uint64_t options = SSL_OP_ALL | SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3;
  if (use_ephemeral_dh) {
    options |= SSL_OP_SINGLE_DH_USE;
    // If automatic DH parameters are refused, the method returns before any option is set.
    if (SSL_CTX_set_dh_auto(context_, 1) != 1) return false;
  }
  SSL_CTX_set_options(context_, options);
  const int minimum = MinimumTlsVersion();
  // A refused minimum returns false with the options already applied.
  if (SSL_CTX_set_min_proto_version(context_, minimum) != 1) return false;
  if (minimum < TLS1_2_VERSION) SSL_CTX_set_security_level(context_, 0);
  if (auto_retry)
    SSL_CTX_set_mode(context_, SSL_MODE_AUTO_RETRY);
  else
    SSL_CTX_clear_mode(context_, SSL_MODE_AUTO_RETRY);
  return true;
}

bool TSSLContext::SetCipherList(const std::string& list) {
  return SSL_CTX_set_cipher_list(context_, list.c_str()) == 1;
}

bool TSSLContext::LoadVerifyFile(const std::string& ca_file) {
  // The directory argument is null, so only the named file is loaded.
  return SSL_CTX_load_verify_locations(context_, ca_file.c_str(), nullptr) == 1;
}

bool TSSLContext::UseCertificatePem(const std::string& certificate_pem,
                                    const std::string& key_pem) {
  // The memory BIOs read the strings in place; both strings outlive them here.
  std::unique_ptr<BIO, decltype(&BIO_free)> cert_bio(
      BIO_new_mem_buf(certificate_pem.data(), static_cast<int>(certificate_pem.size())), BIO_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> key_bio(
      BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())), BIO_free);
  if (!cert_bio || !key_bio) return false;
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr), X509_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  // Only the first certificate of the PEM text is used, with no chain. The library takes its own
  // references, so the local owners may free theirs. A failure after SSL_CTX_use_certificate
  // leaves that certificate installed in the context.
  return certificate && key && SSL_CTX_use_certificate(context_, certificate.get()) == 1 &&
         SSL_CTX_use_PrivateKey(context_, key.get()) == 1 &&
         SSL_CTX_check_private_key(context_) == 1;
}

bool TSSLContext::UseCertificateFiles(const std::string& certificate_file,
                                      const std::string& key_file) {
  // Unlike the PEM-text variant, this loads the whole chain from the file. The last check confirms
  // that the key belongs to the certificate.
  return SSL_CTX_use_certificate_chain_file(context_, certificate_file.c_str()) == 1 &&
         SSL_CTX_use_PrivateKey_file(context_, key_file.c_str(), SSL_FILETYPE_PEM) == 1 &&
         SSL_CTX_check_private_key(context_) == 1;
}

TRealSSL::TRealSSL(int socket_handle, bool client, TSSLContext& context) {
  ssl_ = SSL_new(context.Native());
  if (!ssl_) throw Error("Error creating SSL");
  // Fixing connect or accept state here lets the first Handshake, Read or Write start the right
  // side of the handshake.
  if (client)
    SSL_set_connect_state(ssl_);
  else
    SSL_set_accept_state(ssl_);
  BIO* bio = NewSocketBio(socket_handle);
  if (!bio) {
    // The session is freed here because a constructor that throws never runs the destructor.
    SSL_free(ssl_);
    ssl_ = nullptr;
    throw Error("Error creating Socket BIO");
  }
  // One BIO serves both directions; from here on, freeing the session frees it.
  SSL_set_bio(ssl_, bio, bio);
}

TRealSSL::~TRealSSL() {
  SSL_free(ssl_);
  // Clearing keeps errors left by this session out of a later ErrorText on the same thread.
  ERR_clear_error();
}

bool TRealSSL::Handshake() {
  return SSL_do_handshake(ssl_) == 1;
}

void TRealSSL::Clear() {
  SSL_clear(ssl_);
}

bool TRealSSL::HasPending() const {
  // With read-ahead on, decrypted or unprocessed bytes can sit in the session while the socket is
  // empty, so polling the socket alone would miss them.
  return SSL_has_pending(ssl_) == 1;
}

int TRealSSL::Read(void* buffer, int size) {
  return SSL_read(ssl_, buffer, size);
}

int TRealSSL::Write(const void* data, int size) {
  return SSL_write(ssl_, data, size);
}

int TRealSSL::ResultCode(int result) const {
  return SSL_get_error(ssl_, result);
}

void TRealSSL::SendClose() {
  // The return value is ignored, so a half-finished shutdown is never retried.
  SSL_shutdown(ssl_);
}

void TRealSSL::SetServerName(const std::string& host) {
  if (!host.empty() && !IsDottedAddress(host)) SSL_set_tlsext_host_name(ssl_, host.c_str());
}

bool TRealSSL::RequirePeerVerification(const std::string& host) {
  SSL_set_verify(ssl_, SSL_VERIFY_PEER, KeepVerdict);
  // A dotted address is matched as an IP address of the certificate, and anything else as a host
  // name. Either call returns false when the library refuses the text. The session's verify mode
  // overrides the context's.
  if (IsDottedAddress(host))
    return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.c_str()) == 1;
  return SSL_set1_host(ssl_, host.c_str()) == 1;
}

long TRealSSL::VerifyResult() const {
  return SSL_get_verify_result(ssl_);
}

std::string TRealSSL::PeerFingerprint() const {
  // get0 takes no reference, so nothing is freed here.
  const X509* certificate = SSL_get0_peer_certificate(ssl_);
  return certificate ? CertificateFingerprint(certificate) : std::string();
}

std::string TRealSSL::ErrorText() {
  std::string text;
  const char* file = nullptr;
  int line = 0;
  const char* data = nullptr;
  int flags = 0;
  // Each call pops one entry, and the loop ends when the queue gives code 0. Two entries give
  // "File: a (1); ErrCode: c1;\r\nFile: b (2); ErrCode: c2;".
  while (unsigned long code = ERR_get_error_all(&file, &line, nullptr, &data, &flags)) {
    if (!text.empty()) text += "\r\n";
    text += "File: ";
    text += file ? file : "";
    text += " (" + std::to_string(line) + "); ErrCode: " + std::to_string(code) + ";";
    // Data is appended only when the library marked it as text and it is not empty.
    if (data && *data && (flags & ERR_TXT_STRING)) {
      text += " ErrorData: ";
      text += data;
      text += ";";
    }
  }
  return text;
}

std::string CertificateFingerprint(const X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A null certificate or a failed digest gives an empty string.
  if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &size) != 1) return {};
  std::string text;
  // SHA-256 gives 32 bytes, so the result is 32 hex pairs joined by 31 colons, 95 characters in
  // all.
  for (unsigned int i = 0; i < size; ++i) {
    if (i > 0) text += ':';
    AppendHex(text, digest[i], HexCase::kUpper);
  }
  return text;
}

std::string PemFileFingerprint(const std::string& file_name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(file_name.c_str(), "rb"), BIO_free);
  if (!bio) {
    // Open or parse failures are cleared so they do not show up in a later ErrorText. A missing
    // certificate reaches CertificateFingerprint as null and gives an empty string.
    ERR_clear_error();
    return {};
  }
  std::unique_ptr<X509, decltype(&X509_free)> certificate(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  ERR_clear_error();
  return CertificateFingerprint(certificate.get());
}

}  // namespace quillon
