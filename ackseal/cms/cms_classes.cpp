/*
 * Binds the CMS attribute and content classes to their registry indices and, through
 * RegisterAcksealClasses, the GOST, DSTU 4145 and X.509 classes as well. Register builds a
 * throwaway T only to learn its Oid(), so every class registered here must be
 * default-constructible.
 */
#include "ackseal/cms/cms_classes.h"

#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/timestamp_attributes.h"
#include "ackseal/cms/tst_info.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/x509_classes.h"

namespace quillon::ackseal {

namespace {

template <class T>
void Register() {
  oid_registry::RegisterClass<T>(T().Oid());
}

}  // namespace

void RegisterCmsClasses() {
  Register<Ta_contentType>();
  Register<Ta_messageDigest>();
  Register<Ta_signingTime>();
  Register<Ta_binarySigningTime>();
  Register<Ta_signatureTimeStampToken>();
  Register<Ta_counterSignature>();
  Register<TctData>();
  Register<TctSignedData>();
  Register<TctTSTInfo>();
}

void RegisterAcksealClasses() {
  RegisterGostCryptoClasses();
  RegisterDstu4145Classes();
  RegisterX509Classes();
  RegisterCmsClasses();
}

}  // namespace quillon::ackseal
