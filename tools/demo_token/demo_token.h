#pragma once
// Software key tokens for the plug-in's DSTU 4145 keys, written in the token file that the key
// token stand-in reads.

#include <string>
#include <vector>

#include "ackseal/x509/certificate_builder.h"
#include "standins/token/store/token_file.h"

namespace quillon::ackseal {

// The token's view of key: the curve of its parameters (named or explicit), the compressed base
// point as the key object computes it, the private key and the byte order of its variant. Serial
// number, PIN, storage password and iterations keep SoftTokenSpec's defaults. Throws
// quillon::Error when a named curve is not in the table or the curve library refuses the key.
token::SoftTokenSpec TokenSpecOf(const Dstu4145KeyPair& key);

// A token file at path holding one token per description, in their order: PINs hashed, keys sealed under
// their storage passwords. Throws quillon::Error naming the file when it cannot be written.
void WriteTokenFile(const std::string& path, const std::vector<token::SoftTokenSpec>& specs);

}  // namespace quillon::ackseal
