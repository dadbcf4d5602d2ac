// Feeds arbitrary bytes to the certificate decoder and to the certificate-file loader (PEM or
// DER). Checks that a refused certificate leaves nothing behind, that a decoded one writes an
// encoding that decodes again to the same encoding with the same tbsCertificate and names, and
// that the loader either finds a certificate with an accepted key or fails with its own texts.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/certificate_file.h"
#include "ackseal/x509/x509_certificate.h"
#include "ackseal/x509/x509_classes.h"
#include "foundation/error.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon::ackseal;

using quillon::testing::Check;

void TryDecode(DerData data) {
  TX509Certificate certificate;
  size_t pos = 0;
  if (!certificate.Decode(data, pos)) {
    Check(pos == 0);
    Check(!certificate.DecodeFailure().empty());
    Check(certificate.Encode().empty() && certificate.TbsCertificate().empty());
    Check(certificate.PublicKeyAlgorithm() == nullptr && certificate.Extensions().empty());
    return;
  }
  Check(pos > 0 && pos <= data.size());
  Check(certificate.DecodeFailure().empty());
  Check(certificate.InnerSignatureAlgorithm() != nullptr &&
        certificate.SignatureAlgorithm() != nullptr && certificate.PublicKeyAlgorithm() != nullptr);
  Check(!certificate.PublicKey().empty());

  const ByteBuffer encoding = certificate.Encode();
  Check(!encoding.empty());
  TX509Certificate second;
  size_t p = 0;
  Check(second.Decode(encoding, p) && p == encoding.size());
  Check(second.Encode() == encoding);
  Check(second.TbsCertificate() == certificate.TbsCertificate());
  Check(second.SerialNumber() == certificate.SerialNumber());
  Check(second.Issuer().Encode() == certificate.Issuer().Encode());
  Check(second.Extensions().size() == certificate.Extensions().size());
  Check(second.UnrecognisedCriticalExtension() == certificate.UnrecognisedCriticalExtension());

  std::unique_ptr<TX509RDNSequence> issuer = certificate.Issuer().Clone();
  Check(issuer != nullptr && issuer->Encode() == certificate.Issuer().Encode());
  for (const auto& extension : certificate.Extensions()) Check(!extension->Encode().empty());
  std::unique_ptr<TX509Certificate> clone = certificate.Clone();
  Check(clone != nullptr && clone->Encode() == encoding);

  // A key the algorithm accepts is a point of its curve; this must not crash whatever the
  // parameters say.
  AcceptPublicKey(certificate);
}

void TryLoad(std::string_view text) {
  // DecodeArmor always makes progress.
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t before = rest.size();
    DecodeArmor(rest);
    Check(rest.size() < before);
  }
  try {
    std::unique_ptr<TX509Certificate> loaded = LoadCertificate(text);
    Check(loaded != nullptr && AcceptPublicKey(*loaded) != nullptr);
  } catch (const quillon::Error& e) {
    const std::string_view what = e.what();
    Check(what == "LoadCertificate" || what == "LoadCertificate:DecodeArmor");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool registered = [] {
    RegisterGostCryptoClasses();
    RegisterDstu4145Classes();
    RegisterX509Classes();
    return true;
  }();
  Check(registered);

  TryDecode(DerData(bytes, size));
  TryLoad(std::string_view(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
