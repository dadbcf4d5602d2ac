// Every test of this program loads the curve and hash library and the key token library built
// with it, and finds the certificate classes and the algorithms they name in the registry.

#include <cstdlib>

#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/x509_classes.h"

namespace {

const bool kSetUp = [] {
  setenv("QUILLON_LIB4145", QUILLON_LIB4145_PATH, 1);
  setenv("QUILLON_EKEYCR1", QUILLON_EKEYCR1_PATH, 1);
  quillon::ackseal::RegisterGostCryptoClasses();
  quillon::ackseal::RegisterDstu4145Classes();
  quillon::ackseal::RegisterX509Classes();
  return true;
}();

}  // namespace
