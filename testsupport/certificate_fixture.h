#pragma once
// Key pairs and certificates of the four DSTU 4145 variants, made once per test program.

#include <string>
#include <vector>

#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/x509/certificate_builder.h"
#include "testsupport/hex.h"

namespace quillon::ackseal::testing {

struct Variant {
  const char* name;
  bool big_endian;
  bool explicit_curve;  // with an S-box of its own
};

inline constexpr Variant kVariants[] = {
    {"little-endian, named curve", false, false},
    {"big-endian, named curve", true, false},
    {"little-endian, explicit curve and S-box", false, true},
    {"big-endian, explicit curve and S-box", true, true},
};

// The default table with two entries of its first row swapped: still a permutation, but every
// hash differs from one with the default table.
inline ByteBuffer OtherSBox() {
  ByteBuffer dke = DefaultPackedSBox();
  dke[0] = static_cast<uint8_t>((dke[0] << 4) | (dke[0] >> 4));
  return dke;
}

// One key pair per variant, made on first use from a fixed private key: 163 bits for the named
// curves, 257 (a trinomial field) for the explicit ones.
inline const Dstu4145KeyPair& KeyOf(const Variant& variant) {
  static std::vector<Dstu4145KeyPair> keys = [] {
    std::vector<Dstu4145KeyPair> made;
    for (const Variant& v : kVariants) {
      Dstu4145KeySpec spec;
      spec.big_endian = v.big_endian;
      spec.explicit_curve = v.explicit_curve;
      spec.m = v.explicit_curve ? 257 : 163;
      if (v.explicit_curve) spec.dke = OtherSBox();
      spec.private_key =
          BigInteger::FromHex("1234567890ABCDEF1234567890ABCDEF1234" + std::to_string(made.size()));
      made.push_back(MakeDstu4145KeyPair(spec));
    }
    return made;
  }();
  return keys[static_cast<size_t>(&variant - kVariants)];
}

inline const Dstu4145KeyPair& DefaultKey() {
  return KeyOf(kVariants[0]);
}

inline CertificateSpec SpecWithExtensions() {
  CertificateSpec spec;
  spec.serial = BigInteger::FromHex("8A0B0C0D0E0F1011");
  spec.subject = {{"2.5.4.6", kTagPrintableString, "UA"},
                  {"2.5.4.10", kTagUtf8String, "Quillon"},
                  {"2.5.4.3", kTagUtf8String, "Ackseal test signer"}};
  spec.issuer = spec.subject;
  spec.extensions = SigningCertificateExtensions(Hex("0102030405060708090A0B0C0D0E0F1011121314"));
  return spec;
}

// The certificate of spec with DefaultKey(), self-signed.
inline ByteBuffer Build(const CertificateSpec& spec) {
  return BuildSelfSignedCertificate(spec, DefaultKey());
}

}  // namespace quillon::ackseal::testing
