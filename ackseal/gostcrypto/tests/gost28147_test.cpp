// The GOST 28147-89 block engine and the cipher component in each of its modes.

#include "gost28147.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "crypto/gost/gost28147_engine.h"
#include "foundation/little_endian.h"

namespace quillon::ackseal {
namespace {

namespace gost = gost28147;
using Block = std::array<uint8_t, 8>;

// The substitution table of GOST R 34.12-2015 (the 64-bit cipher of that standard is GOST
// 28147-89 with this table and big-endian byte order).
constexpr std::array<uint8_t, 128> kTc26SBox = {
    12, 4,  6, 2,  10, 5,  11, 9,  14, 8,  13, 7,  0,  3,  15, 1,  6,  8,  2,  3,  9,  10,
    5,  12, 1, 14, 4,  7,  11, 13, 0,  15, 11, 3,  5,  8,  2,  15, 10, 13, 14, 1,  7,  4,
    12, 9,  6, 0,  12, 8,  2,  1,  13, 4,  15, 6,  7,  0,  10, 5,  3,  14, 9,  11, 7,  15,
    5,  10, 8, 1,  6,  13, 0,  9,  3,  14, 11, 4,  2,  12, 5,  13, 15, 6,  9,  2,  12, 10,
    11, 7,  8, 1,  4,  3,  14, 0,  8,  14, 2,  5,  6,  9,  1,  12, 15, 4,  11, 0,  13, 10,
    3,  7,  1, 7,  14, 13, 0,  5,  8,  3,  4,  15, 10, 6,  9,  12, 11, 2};

TEST(Gost28147Engine, KnownAnswerOfGostR3412) {
  // Key ffeeddcc bbaa9988 ... fcfdfeff, plaintext fedcba98 76543210, ciphertext 4ee901e5 c2d8ca3d:
  // the first word of the key is K0, the low half of a block is N1.
  gost::SBoxTables tables;
  ASSERT_TRUE(tables.Load(kTc26SBox));
  const gost::Subkeys key = {0xffeeddcc, 0xbbaa9988, 0x77665544, 0x33221100,
                             0xf0f1f2f3, 0xf4f5f6f7, 0xf8f9fafb, 0xfcfdfeff};
  uint32_t n1 = 0x76543210, n2 = 0xfedcba98;
  gost::EncryptBlock(tables, key, n1, n2);
  EXPECT_EQ(n1, 0xc2d8ca3du);
  EXPECT_EQ(n2, 0x4ee901e5u);
  gost::DecryptBlock(tables, key, n1, n2);
  EXPECT_EQ(n1, 0x76543210u);
  EXPECT_EQ(n2, 0xfedcba98u);
}

TEST(Gost28147Engine, MalformedTablesAreRefused) {
  std::array<uint8_t, 128> high_entry = gost::kTestSBox;
  high_entry[127] = 16;
  gost::SBoxTables tables;
  EXPECT_FALSE(tables.Load(high_entry));
  EXPECT_FALSE(tables.Load(std::span<const uint8_t>(gost::kTestSBox).first(127)));
  EXPECT_TRUE(tables.Load(gost::kTestSBox));

  TGOST28147 engine;
  EXPECT_FALSE(engine.SetSBox(high_entry));
  EXPECT_FALSE(engine.SetKey(std::vector<uint8_t>(31)));
}

// The engine of a test: the test table and a fixed key.
class Gost28147Modes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<uint8_t>(7 * i + 1);
    ASSERT_TRUE(tables_.Load(gost::kTestSBox));
    subkeys_ = gost::LoadKey(key_.data());
  }

  void Prepare(TGOST28147& engine, uint8_t mode) {
    ASSERT_TRUE(engine.SetKey(key_));
    ASSERT_TRUE(engine.SetSBox(gost::kTestSBox));
    ASSERT_TRUE(engine.SetMode(mode));
  }

  // Runs blocks through a fresh engine in mode, first the initial vector when given.
  std::vector<Block> Run(uint8_t mode, std::vector<Block> blocks, const Block* iv = nullptr) {
    TGOST28147 engine;
    Prepare(engine, mode);
    if (iv) {
      Block copy = *iv;
      EXPECT_TRUE(engine.ProcessBlock(copy));
      EXPECT_EQ(copy, *iv) << "the initial vector is consumed, not changed";
    }
    for (Block& b : blocks) EXPECT_TRUE(engine.ProcessBlock(b));
    return blocks;
  }

  // Direct ECB encryption of (n1, n2), as a block.
  Block Encrypt(uint32_t n1, uint32_t n2) const {
    gost::EncryptBlock(tables_, subkeys_, n1, n2);
    Block b;
    StoreLe32(b.data(), n1);
    StoreLe32(b.data() + 4, n2);
    return b;
  }
  Block Encrypt(const Block& b) const {
    return Encrypt(LoadLe32(b.data()), LoadLe32(b.data() + 4));
  }

  static Block Xor(const Block& a, const Block& b) {
    Block r;
    for (size_t i = 0; i < r.size(); ++i) r[i] = a[i] ^ b[i];
    return r;
  }

  std::array<uint8_t, 32> key_;
  gost::SBoxTables tables_;
  gost::Subkeys subkeys_;
  const std::vector<Block> plain_ = {{1, 2, 3, 4, 5, 6, 7, 8},
                                     {9, 10, 11, 12, 13, 14, 15, 16},
                                     {0xff, 0, 0xff, 0, 0xff, 0, 0xff, 0}};
  const Block iv_ = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
};

TEST_F(Gost28147Modes, EachModeUndoneByItsPartner) {
  struct Case {
    uint8_t encrypt, decrypt;
    bool iv;
  };
  const Case cases[] = {
      {TGOST28147::kEcbEncrypt, TGOST28147::kEcbDecrypt, false},
      {TGOST28147::kGamma, TGOST28147::kGammaDecrypt, true},
      {TGOST28147::kGamma, TGOST28147::kGamma, true},
      {TGOST28147::kFeedbackEncrypt, TGOST28147::kFeedbackDecrypt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.encrypt) << " / " << int(c.decrypt));
    const std::vector<Block> cipher = Run(c.encrypt, plain_, c.iv ? &iv_ : nullptr);
    EXPECT_NE(cipher, plain_);
    EXPECT_EQ(Run(c.decrypt, cipher, c.iv ? &iv_ : nullptr), plain_);
  }
}

TEST_F(Gost28147Modes, GammaIsTheEncryptedCounter) {
  // The initial vector encrypted gives (N3, N4); each block adds C2 to N3 modulo 2^32 and C1 to N4
  // modulo 2^32 - 1. The vector is chosen so that the first N4 addition passes 2^32.
  uint32_t n3 = 0xFFFFFFF0, n4 = 0xFEFEFEFD;
  uint32_t d1 = n3, d2 = n4;
  gost::DecryptBlock(tables_, subkeys_, d1, d2);
  Block iv;
  StoreLe32(iv.data(), d1);
  StoreLe32(iv.data() + 4, d2);

  const std::vector<Block> cipher = Run(TGOST28147::kGamma, plain_, &iv);
  const uint32_t expected_n4[] = {0x00000002, 0x01010106, 0x0202020A};
  for (size_t i = 0; i < plain_.size(); ++i) {
    n3 += TGOST28147::kC2;
    EXPECT_EQ(cipher[i], Xor(plain_[i], Encrypt(n3, expected_n4[i]))) << "block " << i;
  }
}

TEST_F(Gost28147Modes, FeedbackEncryptsThePreviousCiphertext) {
  const std::vector<Block> cipher = Run(TGOST28147::kFeedbackEncrypt, plain_, &iv_);
  EXPECT_EQ(cipher[0], Xor(plain_[0], Encrypt(iv_)));
  for (size_t i = 1; i < plain_.size(); ++i) {
    EXPECT_EQ(cipher[i], Xor(plain_[i], Encrypt(cipher[i - 1]))) << "block " << i;
  }
}

TEST_F(Gost28147Modes, MacCarriesItsStateAndRestartsWithTheMode) {
  TGOST28147 engine;
  Prepare(engine, TGOST28147::kMac);
  std::vector<Block> blocks = plain_;
  for (Block& b : blocks) ASSERT_TRUE(engine.ProcessBlock(b));
  EXPECT_EQ(blocks, plain_) << "MAC leaves the data as it is";

  uint32_t n1 = 0, n2 = 0;
  for (const Block& b : plain_) {
    n1 ^= LoadLe32(b.data());
    n2 ^= LoadLe32(b.data() + 4);
    gost::MacRounds(tables_, subkeys_, n1, n2);
  }
  const std::array<uint8_t, 8> state = engine.MacState();
  EXPECT_EQ(LoadLe32(state.data()), n1);
  EXPECT_EQ(LoadLe32(state.data() + 4), n2);

  // Setting the mode again starts a new MAC.
  ASSERT_TRUE(engine.SetMode(TGOST28147::kMac));
  for (Block b : plain_) ASSERT_TRUE(engine.ProcessBlock(b));
  EXPECT_EQ(engine.MacState(), state);
}

TEST_F(Gost28147Modes, ModesAndTheirInitialVectorFlag) {
  TGOST28147 engine;
  for (uint8_t mode = 0; mode <= 6; ++mode) {
    ASSERT_TRUE(engine.SetMode(mode));
    const bool takes_iv = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    EXPECT_EQ(engine.Mode(), takes_iv ? (mode | TGOST28147::kNextBlockIsIv) : mode);
  }
  EXPECT_FALSE(engine.SetMode(7));
}

TEST_F(Gost28147Modes, NoBlockWithoutKeyAndTable) {
  Block b = plain_[0];
  TGOST28147 no_key;
  ASSERT_TRUE(no_key.SetSBox(gost::kTestSBox));
  EXPECT_FALSE(no_key.ProcessBlock(b));
  TGOST28147 no_table;
  ASSERT_TRUE(no_table.SetKey(key_));
  EXPECT_FALSE(no_table.ProcessBlock(b));
  EXPECT_EQ(b, plain_[0]);
}

}  // namespace
}  // namespace quillon::ackseal
