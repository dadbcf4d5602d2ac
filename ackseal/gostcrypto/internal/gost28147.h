#pragma once
// TGOST28147: the GOST 28147-89 cipher engine of the plug-in's algorithm classes. It processes one
// 8-byte block at a time in place, in the mode last set:
//   0 ECB encrypt, 4 ECB decrypt;
//   1 and 5 gamma (counter mode; the same operation in both directions);
//   2 and 6 gamma with feedback (cipher feedback), encrypt and decrypt;
//   3 MAC (16 rounds per block; the state carries over, the blocks are left as they are).
// Setting a gamma mode (1, 2, 5, 6) raises kNextBlockIsIv: the next block is the initial vector,
// which loads the state and is itself left unchanged.

#include <array>
#include <cstdint>
#include <span>

#include "crypto/gost/gost28147_engine.h"

namespace quillon::ackseal {

class TGOST28147 {
 public:
  static constexpr uint8_t kEcbEncrypt = 0;
  static constexpr uint8_t kGamma = 1;
  static constexpr uint8_t kFeedbackEncrypt = 2;
  static constexpr uint8_t kMac = 3;
  static constexpr uint8_t kEcbDecrypt = 4;
  static constexpr uint8_t kGammaDecrypt = 5;
  static constexpr uint8_t kFeedbackDecrypt = 6;
  static constexpr uint8_t kNextBlockIsIv = 0x80;

  static constexpr uint32_t kC1 = 0x01010104;
  static constexpr uint32_t kC2 = 0x01010101;

  TGOST28147() = default;
  TGOST28147(const TGOST28147&) = delete;
  TGOST28147& operator=(const TGOST28147&) = delete;
  // Wipes the key and the state.
  ~TGOST28147();

  // 32 bytes, subkeys K0..K7 little-endian; false for any other length.
  bool SetKey(std::span<const uint8_t> key);
  // 128 bytes, one 4-bit entry per byte; false for any other length or an entry above 15.
  bool SetSBox(std::span<const uint8_t> sbox);
  // A mode 0..6 (the top bit of the argument is ignored); clears the state. False otherwise.
  bool SetMode(uint8_t mode);
  // The mode, with kNextBlockIsIv while the initial vector is awaited.
  uint8_t Mode() const { return mode_; }

  // False (block unchanged) until both a key and an S-box have been set.
  bool ProcessBlock(std::span<uint8_t, 8> block);

  // The MAC state (N1, N2) as 8 bytes; the GOST 28147-89 32-bit MAC is its first four.
  std::array<uint8_t, 8> MacState() const;

 private:
  gost28147::SBoxTables tables_;
  gost28147::Subkeys key_{};
  bool has_key_ = false;
  bool has_sbox_ = false;
  uint8_t mode_ = kEcbEncrypt;
  uint32_t n3_ = 0, n4_ = 0;  // gamma counter
  uint32_t n1_ = 0, n2_ = 0;  // feedback and MAC state
};

}  // namespace quillon::ackseal
