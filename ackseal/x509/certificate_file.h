#pragma once
// The signing certificate's file: PEM (one or more armoured blocks, possibly of other kinds than
// certificates) or DER. The first block that decodes as a certificate whose public key the key
// algorithm accepts is the signing certificate.

#include <memory>
#include <string>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/x509/x509_certificate.h"

namespace quillon::ackseal {

// The armour labels looked for, in this order.
inline constexpr std::string_view kArmorLabels[] = {
    "CERTIFICATE", "NETSCAPE CERTIFICATE CHAIN", "X509 CERTIFICATE", "TRUSTED CERTIFICATE",
    "PKCS7",       "PKCS #7 SIGNED DATA",        "RSA PRIVATE KEY",  "ENCRYPTED PRIVATE KEY",
    "PRIVATE KEY"};

// One block of a certificate file, removed from the front of text.
//
// When text has a line "-----BEGIN <label>-----" for one of kArmorLabels (tried in order; lines
// are compared with leading and trailing blanks and control characters trimmed, so CR LF and LF
// both work) and a matching "-----END <label>-----" after it, the lines between are the block: an
// RFC 1421 header (a first line holding ":", up to the first empty line) is skipped, the rest is
// Base64 (line breaks and blanks anywhere are ignored) and is decoded; everything up to and
// including the END line is removed from text. When there is no such block, or its body is no
// Base64, the whole of text is taken as DER and text becomes empty.
ByteBuffer DecodeArmor(std::string_view& text);

// The first block of a certificate file (see DecodeArmor) that is exactly one certificate whose
// public key AcceptPublicKey accepts; its key identifier is computed. Throws quillon::Error
// "LoadCertificate:DecodeArmor" for a block that yields no bytes, "LoadCertificate" when no block
// qualifies. A missing curve and hash library throws its loader's texts.
std::unique_ptr<TX509Certificate> LoadCertificate(std::string_view file_text);

// LoadCertificate on the file's contents; throws quillon::Error "Cannot open file \"<path>\"" when
// the file cannot be read.
std::unique_ptr<TX509Certificate> LoadCertificateFile(const std::string& path);

}  // namespace quillon::ackseal
