#pragma once
// The check of a detached signature for administrators: the content, the DER ContentInfo of a
// SignedData with one DSTU 4145 signer whose certificate travels with it, and a report of what
// holds. Nothing here checks the certificate itself (chain, validity, revocation) nor the
// time-stamp authority's own signature.

#include <cstdint>
#include <optional>
#include <string>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"

namespace quillon::ackseal {

enum class TimestampKind { kNone, kRfc3161, kAuthenticode };

struct SignatureReport {
  // The content digest matches the messageDigest attribute and the signature over the signed
  // attributes verifies with the certificate's key.
  bool valid = false;
  // The first check that failed; empty when valid.
  std::string failure;
  bool content_digest_matches = false;
  bool signature_verified = false;

  // The signer's certificate: subject and issuer as "CN=..., O=..." (control characters shown
  // as "?"), serial number in hexadecimal.
  std::string signer;
  std::string issuer;
  std::string serial_number;

  // The signingTime attribute as written, and as seconds since 1970 when it converts.
  std::string signing_time;
  std::optional<int64_t> signing_time_unix;

  TimestampKind timestamp = TimestampKind::kNone;
  // The token's imprint (or the counter-signature's messageDigest) is the hash of the signature
  // value.
  bool timestamp_imprint_matches = false;
  // The genTime of an RFC 3161 token as written.
  std::string timestamp_time;
};

// Throws nothing: a missing curve and hash library is reported as a failure.
SignatureReport VerifyDetachedSignature(DerData content, DerData signed_data);

}  // namespace quillon::ackseal
