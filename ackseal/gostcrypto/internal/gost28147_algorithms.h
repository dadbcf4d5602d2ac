#pragma once
// The GOST 28147-89 algorithm classes of the identifier registry. Each runs TGOST28147 in the
// engine mode that its algorithm mode selects:
//
//   class            identifier                  decrypt (1) / encrypt (2)        parameters
//   Tgost28147ecb    1.3.6.1.4.1.5898.3.1        ECB decrypt / ECB encrypt        NULL
//   Tgost28147ofb    1.3.6.1.4.1.5898.3.2        gamma / gamma                    IV
//   Tgost28147cbc    1.3.6.1.4.1.5898.3.3        feedback decrypt / encrypt       IV
//   Tgost28147mac    1.3.6.1.4.1.5898.3.4        MAC, in mode 6 only              NULL
//   TUAGOST28147KDP  1.3.6.1.4.1.19398.1.1.1.2   ECB with a hashed key            as read
//
// IV parameters are an OCTET STRING of 8 bytes (written as NULL while no vector is held).
// Apply processes whole 8-byte blocks (a length that is not a multiple of 8 fails) and fails
// without a key or an S-box; the modes with an initial vector also fail without one. Each Apply
// starts afresh from the initial vector, so decrypting the output of encrypt gives the input.

#include <span>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/byte_buffer.h"

#include "gost28147.h"

namespace quillon::ackseal {

// What the GOST 28147-89 classes share: key, S-box, initial vector, Apply.
class TGost28147Algorithm : public TsmAlgorithm {
 public:
  static constexpr int kBlockSize = 8;
  static constexpr int kKeySize = 32;

  int BlockSize() const { return kBlockSize; }
  int KeySize() const { return kKeySize; }
  uint32_t SupportedModes() const override { return 1u << kModeDecrypt | 1u << kModeEncrypt; }

  // 32 bytes; false otherwise.
  bool SetKey(DerData key) override;
  void ResetKey() override { key_.Clear(); }
  // 128 bytes with entries 0..15; false otherwise.
  bool SetSBox(std::span<const uint8_t> sbox);
  // 8 bytes; false otherwise.
  bool SetIV(std::span<const uint8_t> iv);
  const ByteBuffer& IV() const { return iv_; }

  bool Apply(DerData data, ByteBuffer& result) override;

 protected:
  // The engine mode for the current algorithm mode; -1 when it has none.
  virtual int EngineMode() const = 0;
  // Loads key and S-box into the engine and returns the initial vector (empty when the mode
  // takes none); false when something is missing.
  virtual bool PrepareEngine(TGOST28147& engine, ByteBuffer& iv);

  const ByteBuffer& Key() const { return key_; }
  const ByteBuffer& SBox() const { return sbox_; }

  // IV parameters: an OCTET STRING of 8 bytes, or NULL for none.
  bool DecodeIvParameters(DerData data, size_t& pos);
  ByteBuffer EncodeIvParameters() const;

 private:
  ByteBuffer key_;
  ByteBuffer sbox_;
  ByteBuffer iv_;
};

class Tgost28147ecb : public TGost28147Algorithm {
 public:
  uint16_t Oid() const override;
  std::string DisplayName() const override { return "GOST28147-ECB"; }

 protected:
  int EngineMode() const override;
  bool DecodeParameters(DerData data, size_t& pos) override { return ReadNull(data, pos); }
  ByteBuffer EncodeParameters() const override { return EncodeNull(); }
};

// Output feedback in the sense of GOST 28147-89: the gamma (counter) mode, whose key stream
// depends only on key and initial vector.
class Tgost28147ofb : public TGost28147Algorithm {
 public:
  uint16_t Oid() const override;
  std::string DisplayName() const override { return "GOST28147-OFB"; }

 protected:
  int EngineMode() const override;
  bool DecodeParameters(DerData data, size_t& pos) override {
    return DecodeIvParameters(data, pos);
  }
  ByteBuffer EncodeParameters() const override { return EncodeIvParameters(); }
};

// Gamma with feedback (cipher feedback).
class Tgost28147cbc : public TGost28147Algorithm {
 public:
  uint16_t Oid() const override;
  std::string DisplayName() const override { return "GOST28147-CFB"; }

 protected:
  int EngineMode() const override;
  bool DecodeParameters(DerData data, size_t& pos) override {
    return DecodeIvParameters(data, pos);
  }
  ByteBuffer EncodeParameters() const override { return EncodeIvParameters(); }
};

// The MAC: Apply (mode 6) gives the 4-byte GOST 28147-89 MAC of at least one block.
class Tgost28147mac : public TGost28147Algorithm {
 public:
  static constexpr int kMacSize = 4;

  uint16_t Oid() const override;
  std::string DisplayName() const override { return "GOST28147-MAC"; }
  uint32_t SupportedModes() const override { return 1u << kModeSign; }
  bool Apply(DerData data, ByteBuffer& result) override;

 protected:
  int EngineMode() const override;
  bool DecodeParameters(DerData data, size_t& pos) override { return ReadNull(data, pos); }
  ByteBuffer EncodeParameters() const override { return EncodeNull(); }
};

// ECB under a key derived from key material: the GOST 34.311 hash of the material followed by the
// extra data. One table serves hash and cipher: the S-box set on the object, else the default.
class TUAGOST28147KDP : public TGost28147Algorithm {
 public:
  uint16_t Oid() const override;
  std::string DisplayName() const override { return "GOST28147-KDP"; }

  // Any length of key material (the key is derived at Apply).
  bool SetKey(DerData material) override;
  void ResetKey() override;
  void SetExtraData(std::span<const uint8_t> extra) { extra_ = ByteBuffer(extra); }

 protected:
  int EngineMode() const override;
  bool PrepareEngine(TGOST28147& engine, ByteBuffer& iv) override;

 private:
  ByteBuffer material_;
  ByteBuffer extra_;
  bool has_material_ = false;
};

}  // namespace quillon::ackseal
