/*
 * Provides the self-signed P-256 certificate and key of the control TLS listener.
 * EnsureControlCertificate keeps an existing pair, only taking group and other permissions off the
 * key file, or else creates and writes a new pair. NewControlContext then loads both files into a
 * server TLS context. OpenSSL failures become runtime errors that carry the first queued OpenSSL
 * reason.
 */
#include "control_cert.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "private_file.h"

namespace quillon::server {

namespace {

// Ten years: the pair lives as long as the installation.
constexpr long kValiditySeconds = 10L * 366 * 24 * 3600;

// Gives Owned the matching OpenSSL free function for each object type, so every early throw from
// Require still releases what was allocated.
struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Deleter>;

std::runtime_error OpenSslError(const std::string& what) {
  // Takes the oldest queued error and clears the rest, so that a later failure does not report a
  // stale reason.
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  char text[256] = "unknown reason";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  return std::runtime_error(what + ": " + text);
}

void Require(bool ok, const char* what) {
  if (!ok) throw OpenSslError(what);
}

std::string FilePath(const std::string& folder, const char* name) {
  return (std::filesystem::path(folder) / name).string();
}

void AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject, since it is self-signed.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // The value is OpenSSL configuration text such as "critical,CA:FALSE"; a null result means that
  // text was not accepted.
  Owned<X509_EXTENSION> extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  Require(extension != nullptr && X509_add_ext(cert, extension.get(), -1) == 1,
          "Can't add a certificate extension");
}

std::string Pem(const std::function<int(BIO*)>& write) {
  Owned<BIO> bio(BIO_new(BIO_s_mem()));
  Require(bio != nullptr && write(bio.get()) == 1, "Can't encode PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The memory BIO owns data, so the bytes are copied into the string before the BIO is freed.
  return std::string(data, static_cast<size_t>(size));
}

void CreatePair(const std::string& cert_path, const std::string& key_path) {
  Owned<EVP_PKEY> key(EVP_EC_gen("P-256"));
  Require(key != nullptr, "Can't generate the control key");

  Owned<X509> cert(X509_new());
  Require(cert != nullptr, "Can't create the control certificate");
  // Version value 2 means X.509 v3, which the extensions added below need.
  Require(X509_set_version(cert.get(), 2) == 1, "Can't set the certificate version");
  // A random positive serial of 128 bits.
  Owned<BIGNUM> serial(BN_new());
  // BN_rand draws 127 random bits with no top bit forced, so the serial is non-negative and below
  // 2^127.
  Require(serial != nullptr &&
              BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr,
          "Can't set the certificate serial number");
  // The start of validity is one hour back, so that a client whose clock runs slightly behind
  // still accepts the certificate.
  Require(X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds) != nullptr,
          "Can't set the certificate validity");
  X509_NAME* name = X509_get_subject_name(cert.get());
  // The issuer name is set to the subject name, as a self-signed certificate needs.
  Require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("QuillonM control"), -1,
                                     -1, 0) == 1 &&
              X509_set_issuer_name(cert.get(), name) == 1,
          "Can't set the certificate name");
  Require(X509_set_pubkey(cert.get(), key.get()) == 1, "Can't set the certificate key");
  AddExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
  // Clients reaching the listener on loopback by address or by the name localhost match this
  // certificate.
  AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  Require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "Can't sign the certificate");

  // The key first: a certificate without its key would be kept on the next start.
  WriteFileWithMode(key_path, Pem([&](BIO* bio) {
                      // With no cipher, the key is written unencrypted, so only its 0600 mode
                      // protects it.
                      return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr,
                                                      nullptr);
                    }),
                    0600);
  // The certificate is public, so it gets mode 0644 while the key stays 0600.
  WriteFileWithMode(cert_path, Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); }),
                    0644);
}

}  // namespace

bool EnsureControlCertificate(const std::string& folder) {
  const std::string cert_path = FilePath(folder, kControlCertFile);
  const std::string key_path = FilePath(folder, kControlKeyFile);
  std::error_code error;
  // Both files must exist to be kept; if either is missing, a new pair overwrites both. The
  // error_code form keeps exists from throwing, and a failed check counts as missing.
  if (std::filesystem::exists(cert_path, error) && std::filesystem::exists(key_path, error)) {
    struct stat st {};
    // If any group or other permission bit is set, the key is made 0600. When stat fails, nothing
    // is changed.
    if (::stat(key_path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 &&
        ::chmod(key_path.c_str(), 0600) != 0)
      throw std::runtime_error("Can't make '" + key_path + "' private");
    // false tells the caller that the existing pair was kept; true means a new one was just
    // written.
    return false;
  }
  CreatePair(cert_path, key_path);
  return true;
}

std::unique_ptr<TSSLContext> NewControlContext(const std::string& folder) {
  const std::string cert_path = FilePath(folder, kControlCertFile);
  const std::string key_path = FilePath(folder, kControlKeyFile);
  auto context = std::make_unique<TSSLContext>(TlsRole::kServer);
  Require(context->SetOptions(false, true), "Can't set the TLS options");
  // Turns off TLS compression and makes the server's cipher order win over the client's.
  SSL_CTX_set_options(context->Native(), SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
  // The temporary message string lives until the end of the full expression, so its c_str stays
  // valid while Require builds the exception.
  Require(context->UseCertificateFiles(cert_path, key_path),
          ("Can't use the control certificate '" + cert_path + "' and its key").c_str());
  return context;
}

}  // namespace quillon::server
