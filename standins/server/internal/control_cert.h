#pragma once
// The certificate of the control port: a self-signed certificate and its private key in the
// server's folder, made on first start. The console's local mode trusts "ControlCert.pem" as the
// server's certificate, so the pair is kept across starts and only made anew when a file is gone.

#include <memory>
#include <string>

#include "control/ssl_wrapper.h"

namespace quillon::server {

inline constexpr char kControlCertFile[] = "ControlCert.pem";
inline constexpr char kControlKeyFile[] = "ControlKey.pem";

// Makes a new pair in the folder (the certificate with mode 0644, the key with 0600) when either
// file is missing; true when it did. A key file that others may read is made private again.
// Throws std::runtime_error.
bool EnsureControlCertificate(const std::string& folder);

// A TLS server context with the folder's certificate and key (TLS 1.2 and later). Throws
// std::runtime_error when they cannot be used.
std::unique_ptr<TSSLContext> NewControlContext(const std::string& folder);

}  // namespace quillon::server
