#include "ackseal/asn1/algorithm.h"

namespace quillon::ackseal {

bool TsmAlgorithm::Decode(DerData data, size_t& pos) {
  if (Oid() == kUnknownOid) return false;
  size_t p = pos;
  ASN1Frame frame;
  uint16_t index = kUnknownOid;
  if (!OpenSequence(data, p, frame) || !oid_registry::ReadOidIndex(data, p, index) ||
      index != Oid()) {
    return false;
  }
  const bool has_parameters = MoreElements(data, p, frame);
  if (has_parameters && !DecodeParameters(data, p)) return false;
  if (!CloseFrame(data, p, frame)) return false;
  parameters_absent_ = !has_parameters;
  pos = p;
  return true;
}

ByteBuffer TsmAlgorithm::Encode() const {
  const ByteBuffer oid = OidEncoding();
  if (oid.empty()) return {};
  if (parameters_absent_) return EncodeSequence({oid});
  return EncodeSequence({oid, EncodeParameters()});
}

std::unique_ptr<TsmAlgorithm> TsmAlgorithm::CloneAlgorithm() const {
  std::unique_ptr<TsmIdentifiedObject> copy = Clone();
  if (dynamic_cast<TsmAlgorithm*>(copy.get()) == nullptr) return nullptr;
  return std::unique_ptr<TsmAlgorithm>(static_cast<TsmAlgorithm*>(copy.release()));
}

bool TsmAlgorithm::DecodeParameters(DerData data, size_t& pos) {
  return ReadElement(data, pos, raw_parameters_);
}

ByteBuffer TsmAlgorithm::EncodeParameters() const {
  return raw_parameters_;
}

bool TsmAlgorithm::Apply(DerData, ByteBuffer&) {
  return false;
}
bool TsmAlgorithm::VerifyData(DerData, DerData) {
  return false;
}
bool TsmAlgorithm::VerifyHash(DerData, DerData) {
  return false;
}
bool TsmAlgorithm::SetKey(DerData) {
  return false;
}
bool TsmAlgorithm::SetRandState(RandHandle) {
  return false;
}

bool TsmAlgorithm::SetMode(int mode) {
  if (mode < 0 || mode > kMaxMode || (SupportedModes() & (1u << mode)) == 0) return false;
  mode_ = mode;
  return true;
}

ObjectFactory TsmAlgorithm::CompanionClass() const {
  return &MakeObject<TUndefinedAlgorithm>;
}

bool TsmAlgorithm::SameAlgorithm(const TsmAlgorithm& other) const {
  return Encode() == other.Encode();
}

std::unique_ptr<TsmAlgorithm> DecodeAlgorithmIdentifier(DerData data, size_t& pos) {
  uint16_t index = kUnknownOid;
  if (!oid_registry::PeekSequenceOid(data, pos, index) || index == kUnknownOid) return nullptr;
  std::unique_ptr<TsmIdentifiedObject> object = oid_registry::Create(index);
  if (dynamic_cast<TsmAlgorithm*>(object.get()) == nullptr) return nullptr;
  std::unique_ptr<TsmAlgorithm> algorithm(static_cast<TsmAlgorithm*>(object.release()));
  if (!algorithm->Decode(data, pos)) return nullptr;
  return algorithm;
}

}  // namespace quillon::ackseal
