#pragma once
// The two ways of time-stamping a SignerInfo's signature value: an RFC 3161 token
// (TTimestampProcessorRFC3161) or an Authenticode counter-signature
// (TTimestampProcessorAuthenticode). The processors hold no state: BuildRequest records what was
// asked in a TimestampExpectation, and ProcessReply attaches a reply only when it answers exactly
// that request.

#include <cstdint>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/signer_info.h"
#include "foundation/stream.h"

namespace quillon::ackseal {

// What a request asked for, to be found again in the reply.
struct TimestampExpectation {
  // The imprint algorithm (registry index) and the imprint: the hash of the signature value.
  uint16_t hash_algorithm = kUnknownOid;
  ByteBuffer imprint;
  // The nonce INTEGER element sent; empty when none.
  ByteBuffer nonce;
};

// Whether a reply was attached, and why not when it was not (a text for the log).
struct TimestampOutcome {
  bool attached = false;
  std::string reason;
};

class TTimestampProcessorAbstract {
 public:
  virtual ~TTimestampProcessorAbstract() = default;

  // Writes the request body for the SignerInfo's signature value. False, with nothing written,
  // when the hash class gives no hash or hashing fails. rand supplies the nonce (OpenSSL's
  // generator when null).
  virtual bool BuildRequest(const TctsdSignerInfo& signer_info, TStream& output,
                            ObjectFactory hash_class, RandHandle rand,
                            TimestampExpectation& expected) const = 0;
  // Attaches what the reply yields to the SignerInfo's unsigned attributes (and, for
  // Authenticode, the reply's certificates to certificates) when it answers the request; changes
  // nothing otherwise. Bounds-checked; throws nothing but a missing curve and hash library's
  // loader texts.
  virtual TimestampOutcome ProcessReply(TctsdSignerInfo& signer_info, DerData reply,
                                        CertificateList& certificates,
                                        const TimestampExpectation& expected) const = 0;
  // The request's Content-Type header.
  virtual std::string ContentType() const = 0;
  // The request's Accept header; empty for none.
  virtual std::string Accept() const = 0;
};

class TTimestampProcessorRFC3161 : public TTimestampProcessorAbstract {
 public:
  // Nonce length in bytes.
  static constexpr size_t kNonceSize = 8;

  // TimeStampReq: version 1, the imprint with the hash class's identifier (NULL parameters) and
  // a random nonce; no policy, no certReq, no extensions.
  bool BuildRequest(const TctsdSignerInfo& signer_info, TStream& output, ObjectFactory hash_class,
                    RandHandle rand, TimestampExpectation& expected) const override;
  // Attaches the token as a signatureTimeStampToken when the status is granted or
  // grantedWithMods and the token's TSTInfo has the imprint algorithm, the imprint and the nonce
  // that were sent.
  TimestampOutcome ProcessReply(TctsdSignerInfo& signer_info, DerData reply,
                                CertificateList& certificates,
                                const TimestampExpectation& expected) const override;
  std::string ContentType() const override { return "application/timestamp-query"; }
  std::string Accept() const override { return {}; }
};

class TTimestampProcessorAuthenticode : public TTimestampProcessorAbstract {
 public:
  // SEQUENCE of the request type and a ContentInfo of data holding the signature value, in
  // Base64 lines of 64 characters each ended by CR LF, then one zero byte.
  bool BuildRequest(const TctsdSignerInfo& signer_info, TStream& output, ObjectFactory hash_class,
                    RandHandle rand, TimestampExpectation& expected) const override;
  // The Base64 body (line breaks and trailing zero bytes allowed) must be a SignedData whose
  // every SignerInfo carries a messageDigest equal to the digest of our signature value under
  // its digest algorithm. Then each SignerInfo, in order, becomes a counterSignature attribute
  // and the reply's certificates move, in order, to the end of certificates.
  TimestampOutcome ProcessReply(TctsdSignerInfo& signer_info, DerData reply,
                                CertificateList& certificates,
                                const TimestampExpectation& expected) const override;
  std::string ContentType() const override { return "application/octet-stream"; }
  std::string Accept() const override { return "application/octet-stream"; }
};

// Selector 1 picks the Authenticode processor, any other value the RFC 3161 processor.
inline constexpr int32_t kTimestampAuthenticode = 1;
const TTimestampProcessorAbstract& TimestampProcessor(int32_t selector);

}  // namespace quillon::ackseal
