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
  // An algorithm is more than its encoding (a mode, a random state, library contexts), so it is
  // not replaced by a fresh copy. Instead the parameters, one element that ends the SEQUENCE, are
  // read last, once the frame is known to close after them, and each class reads its parameters
  // whole before it keeps them: a failed decode leaves the algorithm as it was.
  const bool has_parameters = MoreElements(data, p, frame);
  size_t parameters_end = p;
  if (has_parameters && !SkipElement(data, parameters_end)) return false;
  size_t end = parameters_end;
  if (!CloseFrame(data, end, frame)) return false;
  if (has_parameters) {
    size_t q = p;
    if (!DecodeParameters(data.first(parameters_end), q) || q != parameters_end) return false;
  } else {
    raw_parameters_.Clear();
  }
  parameters_absent_ = !has_parameters;
  pos = end;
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
