/*
 * Parses the values of the two time-stamp attributes. A token is accepted only as a ContentInfo
 * holding a SignedData that fills it exactly, and a counter-signature only as a SignerInfo that
 * fills its element. Each keeps its input bytes, and DecodeValue moves pos only after one whole
 * element is accepted.
 */
#include "ackseal/cms/timestamp_attributes.h"

namespace quillon::ackseal {

bool Ta_signatureTimeStampToken::SetToken(DerData token) {
  size_t pos = 0;
  std::unique_ptr<TCmsContentType> content = DecodeContentInfo(token, pos);
  auto* signed_data = dynamic_cast<TctSignedData*>(content.get());
  if (signed_data == nullptr || pos != token.size()) return false;
  content.release();
  signed_data_.reset(signed_data);
  // Cleared so no earlier TSTInfo survives. It stays null unless the content type is TSTInfo and
  // the content decodes to its last byte, and the token is accepted either way.
  tst_info_.reset();
  if (signed_data_->EContentType() == oid::kTstInfo && signed_data_->EContent()) {
    const ByteBuffer& econtent = *signed_data_->EContent();
    auto tst_info = std::make_unique<TctTSTInfo>();
    size_t p = 0;
    if (tst_info->Decode(econtent, p) && p == econtent.size()) tst_info_ = std::move(tst_info);
  }
  token_ = ByteBuffer(token);
  return true;
}

bool Ta_signatureTimeStampToken::DecodeValue(DerData data, size_t& pos) {
  size_t p = pos;
  ByteBuffer element;
  if (!ReadElement(data, p, element) || !SetToken(element)) return false;
  pos = p;
  return true;
}

bool Ta_counterSignature::SetSignerInfo(DerData element) {
  auto info = std::make_unique<TctsdSignerInfo>();
  size_t pos = 0;
  if (!info->Decode(element, pos) || pos != element.size()) return false;
  signer_info_ = std::move(info);
  element_ = ByteBuffer(element);
  return true;
}

bool Ta_counterSignature::DecodeValue(DerData data, size_t& pos) {
  size_t p = pos;
  ByteBuffer element;
  if (!ReadElement(data, p, element) || !SetSignerInfo(element)) return false;
  pos = p;
  return true;
}

}  // namespace quillon::ackseal
