/*
 * Implements the GOST 28147-89 block engine. Key and S-box are loaded once, SetMode picks the mode
 * and clears the state, and ProcessBlock then transforms 8-byte blocks in place, read and written
 * as two little-endian 32-bit words. In the gamma and feedback modes the first block after SetMode
 * is the initial vector. It is encrypted to seed the state and is not written back.
 */
#include "gost28147.h"

#include "foundation/little_endian.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

namespace gost = gost28147;

TGOST28147::~TGOST28147() {
  Wipe(key_);
  Wipe(n1_);
  Wipe(n2_);
  Wipe(n3_);
  Wipe(n4_);
}

bool TGOST28147::SetKey(std::span<const uint8_t> key) {
  if (key.size() != gost::kKeySize) return false;
  key_ = gost::LoadKey(key.data());
  has_key_ = true;
  return true;
}

bool TGOST28147::SetSBox(std::span<const uint8_t> sbox) {
  if (!tables_.Load(sbox)) return false;
  has_sbox_ = true;
  return true;
}

bool TGOST28147::SetMode(uint8_t mode) {
  // Drops the caller's top bit; it is raised again below only for modes that take a vector.
  mode &= static_cast<uint8_t>(~kNextBlockIsIv);
  if (mode > kFeedbackDecrypt) return false;
  const bool takes_iv = mode == kGamma || mode == kGammaDecrypt || mode == kFeedbackEncrypt ||
                        mode == kFeedbackDecrypt;
  mode_ = takes_iv ? (mode | kNextBlockIsIv) : mode;
  // Because the state is cleared, a new initial vector must be fed after every SetMode.
  n1_ = n2_ = n3_ = n4_ = 0;
  return true;
}

bool TGOST28147::ProcessBlock(std::span<uint8_t, 8> block) {
  if (!has_key_ || !has_sbox_) return false;
  uint32_t a = LoadLe32(block.data()), b = LoadLe32(block.data() + 4);

  if (mode_ & kNextBlockIsIv) {
    gost::EncryptBlock(tables_, key_, a, b);
    // The encrypted vector seeds the counter (N3, N4) in the gamma modes and the feedback register
    // (N1, N2) otherwise.
    if ((mode_ & ~kNextBlockIsIv) == kGamma || (mode_ & ~kNextBlockIsIv) == kGammaDecrypt) {
      n3_ = a;
      n4_ = b;
    } else {
      n1_ = a;
      n2_ = b;
    }
    mode_ &= static_cast<uint8_t>(~kNextBlockIsIv);
    return true;
  }

  switch (mode_) {
    case kEcbEncrypt:
      gost::EncryptBlock(tables_, key_, a, b);
      break;
    case kEcbDecrypt:
      gost::DecryptBlock(tables_, key_, a, b);
      break;
    case kGamma:
    case kGammaDecrypt: {
      n3_ += kC2;
      const uint32_t sum = n4_ + kC1;
      // A carry out of 32 bits adds 1 back, since 2^32 is 1 modulo 2^32 - 1. For example, N4 =
      // 0xFEFEFEFC wraps to sum 0, which is stored as 1.
      n4_ = sum < n4_ ? sum + 1 : sum;  // addition modulo 2^32 - 1
      uint32_t g1 = n3_, g2 = n4_;
      gost::EncryptBlock(tables_, key_, g1, g2);
      a ^= g1;
      b ^= g2;
      break;
    }
    case kFeedbackEncrypt:
      a ^= n1_;
      b ^= n2_;
      n1_ = a;
      n2_ = b;
      // The ciphertext just produced, once encrypted, is the key stream for the next block.
      gost::EncryptBlock(tables_, key_, n1_, n2_);
      break;
    case kFeedbackDecrypt: {
      uint32_t next1 = a, next2 = b;
      // Decryption needs the encryption of the incoming ciphertext, so it is taken before the
      // block is overwritten.
      gost::EncryptBlock(tables_, key_, next1, next2);
      a ^= n1_;
      b ^= n2_;
      n1_ = next1;
      n2_ = next2;
      break;
    }
    case kMac:
      n1_ ^= a;
      n2_ ^= b;
      gost::MacRounds(tables_, key_, n1_, n2_);
      // Returns early because MAC mode leaves the block unchanged.
      return true;
    default:
      return false;
  }
  StoreLe32(block.data(), a);
  StoreLe32(block.data() + 4, b);
  return true;
}

std::array<uint8_t, 8> TGOST28147::MacState() const {
  std::array<uint8_t, 8> state;
  StoreLe32(state.data(), n1_);
  StoreLe32(state.data() + 4, n2_);
  return state;
}

}  // namespace quillon::ackseal
