#pragma once
// The certificate classes in the registry: every name-attribute and certificate-extension class
// is bound to the table entry that carries its class name.

#include <cstdint>
#include <string_view>

#include "ackseal/asn1/oid_registry.h"

namespace quillon::ackseal {

// The index of the table entry whose class name is class_name; kUnknownOid when none. For
// constant expressions (the classes find their own identifier at compile time).
constexpr uint16_t IndexOfTableClass(std::string_view class_name) {
  for (uint16_t i = 0; i < kOidCount; ++i) {
    if (kOidTable[i].class_name == class_name) return i;
  }
  return kUnknownOid;
}

// Binds the name-attribute and extension classes. Called once at start-up, before any decoding,
// next to RegisterGostCryptoClasses and RegisterDstu4145Classes (the algorithms a certificate
// names).
void RegisterX509Classes();

}  // namespace quillon::ackseal
