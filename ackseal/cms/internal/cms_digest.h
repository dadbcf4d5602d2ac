#pragma once
// Digests named by an AlgorithmIdentifier of outside data: GOST 34.311 through the plug-in's
// hash class (default table), the SHA family through OpenSSL. Used to check what a time-stamp
// authority says it has hashed.

#include <optional>

#include "ackseal/asn1/algorithm.h"

namespace quillon::ackseal {

// The digest of data with the algorithm; none when the algorithm is not a digest the plug-in can
// compute or hashing fails. A missing curve and hash library throws its loader's texts.
std::optional<ByteBuffer> DigestWith(const TsmAlgorithm& algorithm, DerData data);

}  // namespace quillon::ackseal
