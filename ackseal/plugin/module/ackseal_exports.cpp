// The three exports of "Ackseal.so"; the only symbols the library makes visible.

#include "ackseal/plugin/ackseal_api.h"
#include "ackseal/plugin/module/ackseal_module.h"

#define ACKSEAL_EXPORT __attribute__((visibility("default")))

namespace quillon::ackseal {

extern "C" {

ACKSEAL_EXPORT uint8_t Init(const char* directory, SignedFn signed_fn, LogFn log_fn) {
  return TAcksealModule::Instance().Init(directory, signed_fn, log_fn) ? 1 : 0;
}

ACKSEAL_EXPORT uint8_t Sign(uint32_t context1, uint32_t context2, ISequentialStream* content) {
  return TAcksealModule::Instance().Sign(context1, context2, content) ? 1 : 0;
}

ACKSEAL_EXPORT void Fin() {
  TAcksealModule::Instance().Fin();
}

}  // extern "C"

}  // namespace quillon::ackseal
