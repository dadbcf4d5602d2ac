#pragma once
// Binds the GOST 28147-89 and GOST 34.311 algorithm classes to their identifiers in the registry.
// Called once at start-up, before any decoding.

namespace quillon::ackseal {

void RegisterGostCryptoClasses();

}  // namespace quillon::ackseal
