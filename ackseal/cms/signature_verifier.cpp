/*
 * Checks a detached CMS signature and fills a SignatureReport step by step. Verify decodes the
 * ContentInfo and finds the one signer's certificate among those carried. It records names,
 * signing time and any time-stamp, then checks the contentType and messageDigest attributes, the
 * content digest and finally the DSTU 4145 signature over the signed attributes as read. Each
 * failing step writes its message into failure and returns, so fields set before it stay in the
 * report. VerifyDetachedSignature turns any std::exception into a fresh report holding only that
 * message.
 */
#include "ackseal/cms/signature_verifier.h"

#include <exception>
#include <memory>

#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/timestamp_attributes.h"

#include "cms_digest.h"

namespace quillon::ackseal {

namespace {

struct NameLabel {
  const char* dotted;
  const char* label;
};

// Maps attribute identifiers to the short labels used in name text; an identifier not listed is
// shown in its dotted form.
constexpr NameLabel kNameLabels[] = {{"2.5.4.3", "CN"},
                                     {"2.5.4.4", "SN"},
                                     {"2.5.4.5", "serialNumber"},
                                     {"2.5.4.6", "C"},
                                     {"2.5.4.7", "L"},
                                     {"2.5.4.8", "ST"},
                                     {"2.5.4.10", "O"},
                                     {"2.5.4.11", "OU"},
                                     {"2.5.4.12", "title"},
                                     {"2.5.4.42", "GN"},
                                     {"1.2.840.113549.1.9.1", "emailAddress"}};

// Replaces bytes below 0x20 and DEL with '?', so text taken from the signature cannot put line
// breaks or terminal codes into the report. Bytes from 0x80 up are kept, so UTF-8 passes through.
std::string Printable(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// Joins every attribute of every RDN as type=value with ", " between them, in stored order. For
// example, a CN followed by an O gives "CN=x, O=y", and a value that is not a string attribute
// shows as "?".
std::string NameText(const TX509RDNSequence& name) {
  std::string text;
  for (const auto& rdn : name.Names()) {
    for (const auto& attribute : rdn->Attributes()) {
      std::string type;
      // An unregistered attribute type keeps the identifier it was read with; a registered one is
      // turned back into dotted form from its index.
      if (const auto* unknown = dynamic_cast<const Tna_Unknown*>(attribute.get())) {
        type = unknown->Type().ToString();
      } else {
        type = oid_registry::Identifier(attribute->Oid()).ToString();
      }
      for (const NameLabel& label : kNameLabels) {
        if (type == label.dotted) type = label.label;
      }
      const auto* string = dynamic_cast<const TX509NameAttributeString*>(attribute.get());
      if (!text.empty()) text += ", ";
      text += type + "=" + (string ? Printable(string->Text()) : std::string("?"));
    }
  }
  return text;
}

// False for a missing algorithm, for one DigestWith cannot compute, or for a differing digest.
bool DigestMatches(const TsmAlgorithm* algorithm, DerData data, const ByteBuffer& expected) {
  if (algorithm == nullptr) return false;
  const std::optional<ByteBuffer> digest = DigestWith(*algorithm, data);
  return digest && *digest == expected;
}

// Only the first time-stamp attribute found is examined. An RFC 3161 token is checked against its
// TSTInfo imprint, and an Authenticode counter-signature against its messageDigest, both over the
// signature value; neither authority signature is verified.
void CheckTimestamp(const TctsdSignerInfo& signer, SignatureReport& report) {
  for (const auto& attribute : signer.UnsignedAttributes()) {
    if (attribute->Oid() == oid::kSignatureTimeStampToken) {
      // The kind is recorded even when the token did not decode, in which case the time and the
      // imprint match stay unset.
      report.timestamp = TimestampKind::kRfc3161;
      const auto* token = dynamic_cast<const Ta_signatureTimeStampToken*>(attribute.get());
      const TctTSTInfo* info = token ? token->TstInfo() : nullptr;
      if (info != nullptr) {
        report.timestamp_time = Printable(info->GenTime().text);
        report.timestamp_imprint_matches =
            DigestMatches(info->HashAlgorithm(), signer.Signature(), info->HashedMessage());
      }
      return;
    }
    if (attribute->Oid() == oid::kCounterSignature) {
      report.timestamp = TimestampKind::kAuthenticode;
      const auto* counter = dynamic_cast<const Ta_counterSignature*>(attribute.get());
      const auto* digest = counter
                               ? FindAttribute<Ta_messageDigest>(
                                     counter->SignerInfo().SignedAttributes(), oid::kMessageDigest)
                               : nullptr;
      // digest is non-null only when counter is, so the dereference of counter here follows from
      // that check.
      report.timestamp_imprint_matches =
          digest != nullptr && DigestMatches(counter->SignerInfo().DigestAlgorithm(),
                                             signer.Signature(), digest->Digest());
      return;
    }
  }
}

void Verify(DerData content, DerData der, SignatureReport& report) {
  size_t pos = 0;
  std::unique_ptr<TCmsContentType> decoded = DecodeContentInfo(der, pos);
  const auto* signed_data = dynamic_cast<const TctSignedData*>(decoded.get());
  // Bytes left after the ContentInfo make the input count as not a SignedData.
  if (signed_data == nullptr || pos != der.size()) {
    report.failure = "Not a CMS SignedData";
    return;
  }
  // A present eContent, even an empty one, means the signature is attached; the digest is only
  // ever taken over the content passed in separately.
  if (signed_data->EContent()) {
    report.failure = "The signature is not detached";
    return;
  }
  if (signed_data->SignerInfos().size() != 1) {
    report.failure = "Expected exactly one signer";
    return;
  }
  const TctsdSignerInfo& signer = *signed_data->SignerInfos().front();
  const TX509Certificate* certificate = nullptr;
  // Uses the first certificate whose issuer and serial number match the sid. A sid by subject key
  // identifier never matches, because Identifies requires an issuer.
  for (const auto& candidate : signed_data->Certificates()) {
    if (signer.Identifies(*candidate)) {
      certificate = candidate.get();
      break;
    }
  }
  if (certificate == nullptr) {
    report.failure = "The signer's certificate is missing";
    return;
  }
  report.signer = NameText(certificate->Subject());
  report.issuer = NameText(certificate->Issuer());
  report.serial_number = certificate->SerialNumber().ToHex();

  const CmsAttributes& attributes = signer.SignedAttributes();
  if (const auto* time = FindAttribute<Ta_signingTime>(attributes, oid::kSigningTime)) {
    report.signing_time = Printable(time->Time().text);
    report.signing_time_unix = time->UnixSeconds();
  }
  // Runs before the algorithm checks, so the report shows time-stamp facts even when the signature
  // later fails.
  CheckTimestamp(signer, report);

  if (signer.DigestAlgorithm()->Oid() != oid::kGost34311) {
    report.failure = "The digest algorithm is not GOST 34.311";
    return;
  }
  const auto* content_type = FindAttribute<Ta_contentType>(attributes, oid::kContentType);
  const auto* digest = FindAttribute<Ta_messageDigest>(attributes, oid::kMessageDigest);
  // Each of the two attributes must occur exactly once; a second copy fails the check rather than
  // being ignored.
  if (content_type == nullptr || digest == nullptr ||
      CountAttributes(attributes, oid::kContentType) != 1 ||
      CountAttributes(attributes, oid::kMessageDigest) != 1) {
    report.failure = "The signed attributes lack contentType or messageDigest";
    return;
  }
  if (content_type->ContentType() != signed_data->EContentType()) {
    report.failure = "The contentType attribute differs from the content type";
    return;
  }
  // The digest algorithm here is already known to be GOST 34.311.
  report.content_digest_matches =
      DigestMatches(signer.DigestAlgorithm(), content, digest->Digest());
  if (!report.content_digest_matches) {
    report.failure = "The content digest does not match the messageDigest attribute";
    return;
  }

  const uint16_t signature_type = signer.SignatureAlgorithm()->Oid();
  // Both DSTU 4145 byte orders are accepted, but the certificate key must carry the same
  // identifier as the signature algorithm.
  if (signature_type != oid::kDstu4145LittleEndian && signature_type != oid::kDstu4145BigEndian) {
    report.failure = "The signature algorithm is not DSTU 4145";
    return;
  }
  std::unique_ptr<TsmAlgorithm> key = AcceptPublicKey(*certificate);
  if (!key || key->Oid() != signature_type) {
    report.failure = "The certificate's key cannot verify this signature";
    return;
  }
  // Hashes the [0] content exactly as read, re-tagged as a SET, rather than a fresh encoding, so
  // the bytes match what the signer hashed.
  const std::optional<ByteBuffer> hash =
      DigestWith(*signer.DigestAlgorithm(), signer.SignedAttributesAsSigned());
  report.signature_verified = hash && key->VerifyHash(*hash, signer.Signature());
  if (!report.signature_verified) {
    report.failure = "The signature does not verify";
    return;
  }
  report.valid = true;
}

}  // namespace

SignatureReport VerifyDetachedSignature(DerData content, DerData signed_data) {
  SignatureReport report;
  try {
    Verify(content, signed_data, report);
  } catch (const std::exception& e) {
    // The partial report is discarded so that nothing set before the exception looks as if it had
    // been checked.
    report = SignatureReport();
    report.failure = std::string("Exception: ") + e.what();
  }
  return report;
}

}  // namespace quillon::ackseal
