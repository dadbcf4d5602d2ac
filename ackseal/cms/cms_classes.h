#pragma once
// Binds the CMS attribute and content-type classes to their identifiers in the registry. Called
// once at start-up, before any decoding, next to RegisterGostCryptoClasses,
// RegisterDstu4145Classes and RegisterX509Classes.

namespace quillon::ackseal {

void RegisterCmsClasses();

}  // namespace quillon::ackseal
