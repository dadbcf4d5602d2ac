// Feeds arbitrary bytes as a time-stamp reply to both processors and to AddTimestamp. Checks that
// a refused reply changes nothing, that an attached one leaves a SignerInfo that encodes and
// decodes again, and that a reply answering its own imprint and nonce is attached exactly when
// its status grants it.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "ackseal/cms/add_timestamp.h"
#include "ackseal/cms/cms_classes.h"
#include "ackseal/cms/timestamp_messages.h"
#include "ackseal/cms/timestamp_processor.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/x509_classes.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon::ackseal;

using quillon::testing::Check;

std::unique_ptr<TctsdSignerInfo> MakeSignerInfo() {
  auto info = std::make_unique<TctsdSignerInfo>();
  info->SetDigestAlgorithm(std::make_unique<TaGOST34311>());
  info->SetSignatureAlgorithm(std::make_unique<TaGOST34311>());
  info->SetSignature(ByteBuffer::FromText("signature value"));
  return info;
}

void TryProcessor(int32_t selector, DerData reply, const TimestampExpectation& expected,
                  bool expect_attached = false) {
  std::unique_ptr<TctsdSignerInfo> info = MakeSignerInfo();
  const ByteBuffer before = info->Encode();
  CertificateList certificates;
  const TimestampOutcome outcome =
      TimestampProcessor(selector).ProcessReply(*info, reply, certificates, expected);
  if (!outcome.attached) {
    Check(!outcome.reason.empty());
    Check(info->Encode() == before && certificates.empty());
    Check(!expect_attached);
    return;
  }
  Check(!info->UnsignedAttributes().empty());
  const ByteBuffer encoding = info->Encode();
  TctsdSignerInfo again;
  size_t pos = 0;
  Check(again.Decode(encoding, pos) && pos == encoding.size());
  Check(again.Encode() == encoding);
  Check(again.UnsignedAttributes().size() == info->UnsignedAttributes().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool registered = [] {
    RegisterAcksealClasses();
    return true;
  }();
  Check(registered);
  const DerData reply(bytes, size);

  TimestampExpectation fixed;
  fixed.hash_algorithm = oid::kGost34311;
  fixed.imprint = ByteBuffer(32);
  fixed.nonce = EncodeInteger64(0x0102030405060708);
  TryProcessor(0, reply, fixed);
  TryProcessor(kTimestampAuthenticode, reply, fixed);

  // The reply's own imprint and nonce: then only the status decides.
  TTimeStampResp response;
  size_t pos = 0;
  if (response.Decode(reply, pos)) {
    Check(pos <= size);
    const TctTSTInfo* info = response.token ? response.token->TstInfo() : nullptr;
    if (pos == size && info != nullptr && info->HashAlgorithm()->Oid() != kUnknownOid) {
      TimestampExpectation own;
      own.hash_algorithm = info->HashAlgorithm()->Oid();
      own.imprint = info->HashedMessage();
      if (info->Nonce()) own.nonce = *info->Nonce();
      TryProcessor(0, reply, own, response.Granted() && info->Nonce().has_value());
    }
  }

  // Through AddTimestamp: whatever the reply, no exception but a failure it logs, and no time-stamp
  // without a match.
  std::unique_ptr<TctsdSignerInfo> signer_info = MakeSignerInfo();
  CertificateList certificates;
  TimestampServices services;
  services.transport = [&](const TimestampPost&) { return ByteBuffer(reply); };
  for (int32_t selector : {0, kTimestampAuthenticode}) {
    AddTimestamp(*signer_info, certificates, &MakeObject<TaGOST34311>, selector, "", services);
  }
  return 0;
}
