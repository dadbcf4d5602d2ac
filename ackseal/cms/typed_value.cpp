/*
 * Reads a SEQUENCE of an object identifier and one value inside a constructed wrapper tag, and
 * accepts it only when the identifier's registry index equals the expected type. The caller's
 * read_value decodes the wrapped value.
 */
#include "typed_value.h"

#include "ackseal/asn1/oid_registry.h"

namespace quillon::ackseal {

bool DecodeTypedValue(DerData data, size_t& pos, uint16_t type, ValueWrapper wrapper,
                      const std::function<bool(DerData, size_t&)>& read_value) {
  // The guard bounds how deeply nested decodes may recurse.
  DecodeDepthGuard depth;
  if (!depth.ok() || !ElementFits(data, pos)) return false;
  size_t p = pos;
  ASN1Frame outer, inner;
  uint16_t found = kUnknownOid;
  if (!OpenSequence(data, p, outer) || !MoreElements(data, p, outer) ||
      !oid_registry::ReadOidIndex(data, p, found) || found != type ||
      !MoreElements(data, p, outer) || !OpenConstructed(data, p, wrapper.cls, wrapper.tag, inner) ||
      !MoreElements(data, p, inner) || !read_value(data, p) || !CloseFrame(data, p, inner) ||
      !CloseFrame(data, p, outer)) {
    return false;
  }
  // The position moves only when every step succeeded.
  pos = p;
  return true;
}

}  // namespace quillon::ackseal
