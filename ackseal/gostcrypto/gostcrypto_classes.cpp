/*
 * Registers each GOST 28147-89 and GOST 34.311 class under the identifier its own Oid() reports.
 */
#include "ackseal/gostcrypto/gostcrypto_classes.h"

#include "ackseal/asn1/oid_registry.h"
#include "ackseal/gostcrypto/gost34311.h"

#include "gost28147_algorithms.h"
#include "pbe_gost28147.h"

namespace quillon::ackseal {

namespace {

template <class T>
void Register() {
  // A temporary instance supplies the identifier, so each registered class must be
  // default-constructible.
  oid_registry::RegisterClass<T>(T().Oid());
}

}  // namespace

void RegisterGostCryptoClasses() {
  Register<Tgost28147ecb>();
  Register<Tgost28147ofb>();
  Register<Tgost28147cbc>();
  Register<Tgost28147mac>();
  Register<TUAGOST28147KDP>();
  Register<Ta12pGOST28147>();
  Register<TaGOST34311>();
}

}  // namespace quillon::ackseal
