#pragma once
// The DSTU 4145 work of a software token, done by the curve library: the public key of the
// token's private key, and signatures of hashes.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/secret.h"
#include "standins/token/store/token_file.h"

namespace quillon::token {

// The compressed public point in the token's byte order; false when the curve library refuses
// the curve or the key.
bool ComputePublicKey(const TokenRecord& token, const SecretBytes& private_key,
                      std::vector<uint8_t>& public_key);

// A DER OCTET STRING holding the signature (r then s) in the token's byte order; false when the
// curve library refuses.
bool SignHash(const TokenRecord& token, const SecretBytes& private_key,
              std::span<const uint8_t> hash, std::vector<uint8_t>& signature);

}  // namespace quillon::token
