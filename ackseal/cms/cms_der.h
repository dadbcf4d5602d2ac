#pragma once
// The reader shortens a declared length that runs past the data to what remains; the CMS
// decoders refuse such a cut element instead, so that a truncated reply or signature is never
// taken for a shorter whole one.

#include "ackseal/asn1/der_reader.h"

namespace quillon::ackseal {

// True when the element at pos has a well-formed header and its declared (or indefinite) length
// lies within the data.
inline bool ElementFits(DerData data, size_t pos) {
  DerHeader header;
  const int header_size = ReadHeader(data, pos, header);
  if (header_size < 0) return false;
  return header.length < 0 ||
         static_cast<size_t>(header.length) <= data.size() - pos - static_cast<size_t>(header_size);
}

}  // namespace quillon::ackseal
