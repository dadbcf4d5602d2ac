// Feeds arbitrary bytes to the SignedData decoder and to the verifier of detached signatures.
// Checks that a decoded ContentInfo writes an encoding that decodes again to the same encoding,
// and that the verifier reports a failure, never a crash, for whatever it is given.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ackseal/cms/cms_classes.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signature_verifier.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/x509_classes.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon::ackseal;

using quillon::testing::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool registered = [] {
    RegisterAcksealClasses();
    return true;
  }();
  Check(registered);
  const DerData data(bytes, size);

  size_t pos = 0;
  std::unique_ptr<TCmsContentType> content = DecodeContentInfo(data, pos);
  if (content) {
    Check(pos > 0 && pos <= size);
    const ByteBuffer encoding = EncodeContentInfo(*content);
    if (!encoding.empty()) {
      size_t p = 0;
      std::unique_ptr<TCmsContentType> again = DecodeContentInfo(encoding, p);
      Check(again != nullptr && p == encoding.size());
      Check(EncodeContentInfo(*again) == encoding);
    }
  } else {
    Check(pos == 0);
  }

  const SignatureReport report =
      VerifyDetachedSignature(ByteBuffer::FromText("Delivery notification"), data);
  Check(report.valid == report.failure.empty());
  Check(!report.valid || (report.content_digest_matches && report.signature_verified));
  return 0;
}
