#pragma once
// Binds the CMS attribute and content-type classes to their identifiers in the registry. Called
// once at start-up, before any decoding, next to RegisterGostCryptoClasses,
// RegisterDstu4145Classes and RegisterX509Classes.

namespace quillon::ackseal {

void RegisterCmsClasses();

// Every class the signing plug-in decodes: the hash and cipher classes, DSTU 4145, X.509 and CMS.
// Safe to call more than once.
void RegisterAcksealClasses();

}  // namespace quillon::ackseal
