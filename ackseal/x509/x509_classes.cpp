/*
 * Binds the X.509 name-attribute and extension classes to their identifiers in the OID registry,
 * so that oid_registry::Create can build them when certificates are decoded.
 */
#include "ackseal/x509/x509_classes.h"

#include "ackseal/x509/x509_extension.h"
#include "ackseal/x509/x509_name.h"

namespace quillon::ackseal {

void RegisterX509Classes() {
// Each entry of the two macro lists expands into one RegisterClass call keyed by that class's
// kOid; any further macro arguments are ignored.
#define QUILLON_X509_REGISTER(Name, ...) oid_registry::RegisterClass<Name>(Name::kOid);
  QUILLON_X509_NAME_ATTRIBUTES(QUILLON_X509_REGISTER)
  QUILLON_X509_CHECKED_EXTENSIONS(QUILLON_X509_REGISTER)
#undef QUILLON_X509_REGISTER
  oid_registry::RegisterClass<TceKeyUsage>(TceKeyUsage::kOid);
  oid_registry::RegisterClass<TceBasicConstraints>(TceBasicConstraints::kOid);
  oid_registry::RegisterClass<TceSubjectKeyIdentifier>(TceSubjectKeyIdentifier::kOid);
  oid_registry::RegisterClass<TceAuthorityKeyIdentifierNew>(TceAuthorityKeyIdentifierNew::kOid);
  oid_registry::RegisterClass<TceExtKeyUsage>(TceExtKeyUsage::kOid);
}

}  // namespace quillon::ackseal
