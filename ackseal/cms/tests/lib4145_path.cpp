// Every test of this program loads the curve and hash library built with it and finds the
// certificate, algorithm and CMS classes in the registry.

#include <cstdlib>

#include "ackseal/cms/cms_classes.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/x509/x509_classes.h"

namespace {

const bool kSetUp = [] {
  setenv("QUILLON_LIB4145", QUILLON_LIB4145_PATH, 1);
  quillon::ackseal::RegisterAcksealClasses();
  return true;
}();

}  // namespace
