/*
 * Generates random bytes with the GOST 28147 block cipher in counter mode. Init loads the S-box
 * tables and key, encrypts the time value, XORs the result with the seed and encrypts again to get
 * the first counter. Generate encrypts successive counter values into the output and calls Rekey
 * after each chunk of at most 4096 bytes, replacing both key and counter with the cipher's own
 * output. Generate fails until Init has succeeded.
 */
#include "dstu4145_rng.h"

#include <algorithm>

#include "foundation/little_endian.h"
#include "foundation/secret.h"

namespace quillon::lib4145 {

namespace gost = gost28147;

namespace {

constexpr size_t kRekeyInterval = 4096;

// Splits the 64-bit block into a low half n1 and a high half n2, encrypts them in place, and puts
// n2 back on top.
uint64_t Encrypt(const gost::SBoxTables& tables, const gost::Subkeys& key, uint64_t block) {
  uint32_t n1 = static_cast<uint32_t>(block), n2 = static_cast<uint32_t>(block >> 32);
  gost::EncryptBlock(tables, key, n1, n2);
  return static_cast<uint64_t>(n2) << 32 | n1;
}

}  // namespace

Dstu4145Rng::~Dstu4145Rng() {
  Wipe(key_);
  Wipe(counter_);
}

bool Dstu4145Rng::Init(const uint8_t seed[kSeedSize], uint64_t time, std::span<const uint8_t> sbox,
                       const uint8_t key[kKeySize]) {
  if (!tables_.Load(sbox)) return false;
  key_ = gost::LoadKey(key);
  const uint64_t i = Encrypt(tables_, key_, time);
  counter_ = Encrypt(tables_, key_, i ^ LoadLe64(seed));
  seeded_ = true;
  return true;
}

void Dstu4145Rng::EncryptCounter(uint8_t block[8]) {
  StoreLe64(block, Encrypt(tables_, key_, counter_));
  ++counter_;
}

void Dstu4145Rng::Rekey() {
  uint8_t fresh[kKeySize + 8];
  // Fills fresh with consecutive counter encryptions, 8 bytes each: the new key comes first, then
  // 8 bytes that become the new counter.
  for (size_t i = 0; i < sizeof fresh; i += 8) EncryptCounter(fresh + i);
  key_ = gost::LoadKey(fresh);
  counter_ = LoadLe64(fresh + kKeySize);
  Wipe(fresh);
}

bool Dstu4145Rng::Generate(std::span<uint8_t> out) {
  if (!seeded_) return false;
  size_t done = 0;
  while (done < out.size()) {
    const size_t chunk = std::min(kRekeyInterval, out.size() - done);
    for (size_t i = 0; i < chunk; i += 8) {
      uint8_t block[8];
      EncryptCounter(block);
      // The last block of a chunk may be partial. For a chunk of 13 bytes, i=0 copies 8 bytes and
      // i=8 copies 5; the other 3 bytes of that block are dropped.
      std::copy_n(block, std::min<size_t>(8, chunk - i), out.data() + done + i);
      Wipe(block);
    }
    done += chunk;
    Rekey();
  }
  // An empty request still rekeys, so every successful call changes the state.
  if (out.empty()) Rekey();
  return true;
}

}  // namespace quillon::lib4145
