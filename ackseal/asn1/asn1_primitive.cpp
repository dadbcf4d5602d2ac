/*
 * Gets an identified object's identifier encoding from the registry and clones it by decoding its
 * encoding into a newly registered object.
 */
#include "ackseal/asn1/asn1_primitive.h"

namespace quillon::ackseal {

ByteBuffer TsmIdentifiedObject::OidEncoding() const {
  return oid_registry::Encoding(Oid());
}

std::unique_ptr<TsmIdentifiedObject> TsmIdentifiedObject::Clone() const {
  const ByteBuffer encoding = Encode();
  if (encoding.empty()) return nullptr;
  std::unique_ptr<TsmIdentifiedObject> copy = oid_registry::Create(Oid());
  if (!copy) return nullptr;
  size_t pos = 0;
  // Bytes left over fail the clone.
  if (!copy->Decode(encoding, pos) || pos != encoding.size()) return nullptr;
  return copy;
}

}  // namespace quillon::ackseal
