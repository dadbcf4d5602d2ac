// The GOST 34.311 exports of the curve and hash library, through their C interface.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypto/gost/lib4145.h"
#include "foundation/ascii_text.h"
#include "testsupport/known_answers.h"

namespace {

using quillon::HexCase;
using quillon::HexOf;
using quillon::testing::KnownAnswerFile;
using quillon::testing::KnownAnswerPaths;
using quillon::testing::ReadKnownAnswers;

// A context owned by the test; deleted at the end of the scope unless already deleted.
class HashContext {
 public:
  // The handle comes from CreateContext34311, and zero means the context could not be made, so
  // every user checks get() against zero before calling into the library.
  HashContext() : handle_(CreateContext34311()) {}
  ~HashContext() {
    // Skipping zero keeps the destructor from deleting a handle that was never created, or one
    // that Forget has handed back to the test.
    if (handle_ != 0) DeleteCryptoContext(handle_);
  }
  L4145Context get() const { return handle_; }
  // Called once the test has deleted the handle itself, so that the destructor does not delete it
  // a second time.
  void Forget() { handle_ = 0; }

 private:
  L4145Context handle_;
};

// The hash of data fed in pieces of at most piece bytes; "" on any error.
std::string Hash(const uint8_t* sbox, const std::vector<uint8_t>& data, size_t piece,
                 const uint8_t* start_vector = nullptr) {
  HashContext ctx;
  if (ctx.get() == 0) return "";
  // A null sbox keeps whatever table the new context starts with; the default-table test relies on
  // this.
  if (sbox && SetSBox34311(ctx.get(), sbox) != L4145_OK) return "";
  if (Init34311(ctx.get(), start_vector) != L4145_OK) return "";
  // For 20 bytes in pieces of 7, the calls take 7, 7 and then min(7, 20 - 14) = 6 bytes. An empty
  // message makes no call at all. piece must be above zero, or done never advances.
  for (size_t done = 0; done < data.size(); done += piece) {
    const size_t n = std::min(piece, data.size() - done);
    if (AppendMessage34311(ctx.get(), data.data() + done, static_cast<uint32_t>(n)) != L4145_OK) {
      return "";
    }
  }
  std::array<uint8_t, 32> out{};
  // GetHash34311 refuses a buffer of fewer than 32 bytes, as the bad-arguments test shows.
  if (GetHash34311(ctx.get(), out.data(), 32) != L4145_OK) return "";
  return HexOf(out, HexCase::kLower);
}

TEST(Lib4145Gost34311, KnownAnswersInWholeAndInPieces) {
  for (const std::string& path : KnownAnswerPaths()) {
    const KnownAnswerFile file = ReadKnownAnswers(path);
    for (const auto& known : file.hashes) {
      SCOPED_TRACE(path + ": " + known.line);
      // A piece one byte longer than the message sends it in a single call, including the empty
      // message.
      EXPECT_EQ(Hash(file.sbox.data(), known.message, known.message.size() + 1), known.hex);
      if (known.message.size() > 4096) continue;  // the pieces below need no long messages
      // Pieces that end before, on and after the 32-byte block boundaries.
      for (size_t piece : {1, 7, 31, 32, 33}) {
        // With piece 33, a 64-byte message goes in as 33 + 31 bytes, so one call crosses the block
        // boundary and the next call ends on it.
        EXPECT_EQ(Hash(file.sbox.data(), known.message, piece), known.hex) << "piece " << piece;
      }
    }
  }
}

TEST(Lib4145Gost34311, NewContextHasTheTestTableAndZeroIsTheDefaultStartVector) {
  // The hashes below use no table of their own, so they only match if a new context's table is the
  // one in the first known-answer file.
  const KnownAnswerFile reference = ReadKnownAnswers(KnownAnswerPaths()[0]);
  const std::array<uint8_t, 32> zero{};
  for (const auto& known : reference.hashes) {
    EXPECT_EQ(Hash(nullptr, known.message, 64), known.hex);
    // Passing 32 zero bytes must give the same hash as passing no start vector at all.
    EXPECT_EQ(Hash(nullptr, known.message, 64, zero.data()), known.hex);
  }
  std::array<uint8_t, 32> other{};
  other[31] = 1;
  // A start vector that differs in one byte must change even the hash of the empty message, which
  // shows the vector is really used.
  EXPECT_NE(Hash(nullptr, {}, 64, other.data()), Hash(nullptr, {}, 64));
}

TEST(Lib4145Gost34311, StateRules) {
  const KnownAnswerFile reference = ReadKnownAnswers(KnownAnswerPaths()[0]);
  const std::vector<uint8_t>& message = reference.hashes.back().message;
  const uint8_t* data = message.data();
  const uint32_t size = static_cast<uint32_t>(message.size());
  HashContext ctx;
  ASSERT_NE(ctx.get(), 0u);
  std::array<uint8_t, 32> out{};

  // Before the first Init, both Append and GetHash are refused with a state error rather than
  // working on an uninitialised context.
  EXPECT_EQ(AppendMessage34311(ctx.get(), data, size), L4145_ERROR_STATE);
  EXPECT_EQ(GetHash34311(ctx.get(), out.data(), 32), L4145_ERROR_STATE);

  // Data absorbed before a second Init is forgotten.
  ASSERT_EQ(Init34311(ctx.get(), nullptr), L4145_OK);
  ASSERT_EQ(AppendMessage34311(ctx.get(), data, 5), L4145_OK);
  ASSERT_EQ(Init34311(ctx.get(), nullptr), L4145_OK);
  // A zero-length append with null data is accepted; null data with length 1 is refused in the
  // bad-arguments test.
  ASSERT_EQ(AppendMessage34311(ctx.get(), nullptr, 0), L4145_OK);
  ASSERT_EQ(AppendMessage34311(ctx.get(), data, size), L4145_OK);
  ASSERT_EQ(GetHash34311(ctx.get(), out.data(), 32), L4145_OK);
  EXPECT_EQ(HexOf(out, HexCase::kLower), reference.hashes.back().hex);

  // The finished hash can be asked for again, but takes no more data.
  std::array<uint8_t, 40> larger{};
  // A buffer longer than 32 bytes is accepted. The check on larger[32] shows that only the first
  // 32 bytes are written.
  ASSERT_EQ(GetHash34311(ctx.get(), larger.data(), 40), L4145_OK);
  EXPECT_EQ(HexOf(std::span(larger).first(32), HexCase::kLower), reference.hashes.back().hex);
  EXPECT_EQ(larger[32], 0) << "only 32 bytes are written";
  // Once the hash has been taken the context is finished, and further data is refused until the
  // next Init.
  EXPECT_EQ(AppendMessage34311(ctx.get(), data, size), L4145_ERROR_STATE);
}

TEST(Lib4145Gost34311, BadArgumentsAreRefused) {
  const KnownAnswerFile reference = ReadKnownAnswers(KnownAnswerPaths()[0]);
  HashContext ctx;
  ASSERT_NE(ctx.get(), 0u);
  std::array<uint8_t, 128> bad_table = reference.sbox;
  // A four-bit table entry can only hold 0 to 15, so 16 makes the table invalid.
  bad_table[77] = 16;
  EXPECT_EQ(SetSBox34311(ctx.get(), nullptr), L4145_ERROR_ARGUMENT);
  EXPECT_EQ(SetSBox34311(ctx.get(), bad_table.data()), L4145_ERROR_ARGUMENT);
  ASSERT_EQ(Init34311(ctx.get(), nullptr), L4145_OK);
  EXPECT_EQ(AppendMessage34311(ctx.get(), nullptr, 1), L4145_ERROR_ARGUMENT);
  std::array<uint8_t, 32> out{};
  EXPECT_EQ(GetHash34311(ctx.get(), out.data(), 31), L4145_ERROR_ARGUMENT);
  EXPECT_EQ(GetHash34311(ctx.get(), nullptr, 32), L4145_ERROR_ARGUMENT);
  // The refused table left the test table in place.
  ASSERT_EQ(GetHash34311(ctx.get(), out.data(), 32), L4145_OK);
  // No data was absorbed, because the only append was refused, so the result must equal the first
  // known answer computed with the unchanged table.
  EXPECT_EQ(HexOf(out, HexCase::kLower), reference.hashes.front().hex);
}

TEST(Lib4145Gost34311, UnknownHandlesGiveAnErrorNotACrash) {
  HashContext deleted;
  ASSERT_NE(deleted.get(), 0u);
  const L4145Context stale = deleted.get();
  ASSERT_EQ(DeleteCryptoContext(stale), L4145_OK);
  deleted.Forget();

  HashContext live;  // the stale handle must not reach a newer context
  // The new context must get a handle value different from the deleted one; otherwise the stale
  // handle would reach it.
  ASSERT_NE(live.get(), stale);
  int probe = 0;
  const std::array<uint8_t, 128> table{};
  std::array<uint8_t, 32> out{};
  // The handles tried are zero, a deleted handle, an arbitrary number, the address of a local int
  // and all bits set. Every one of them must get L4145_ERROR_CONTEXT from every call.
  for (L4145Context handle : {L4145Context{0}, stale, L4145Context(0x12345678),
                              reinterpret_cast<L4145Context>(&probe), ~L4145Context{0}}) {
    SCOPED_TRACE(handle);
    EXPECT_EQ(SetSBox34311(handle, table.data()), L4145_ERROR_CONTEXT);
    EXPECT_EQ(Init34311(handle, nullptr), L4145_ERROR_CONTEXT);
    EXPECT_EQ(AppendMessage34311(handle, out.data(), 1), L4145_ERROR_CONTEXT);
    EXPECT_EQ(GetHash34311(handle, out.data(), 32), L4145_ERROR_CONTEXT);
    EXPECT_EQ(DeleteCryptoContext(handle), L4145_ERROR_CONTEXT);
  }
}

TEST(Lib4145Gost34311, ContextsAreSafeAcrossThreads) {
  const KnownAnswerFile reference = ReadKnownAnswers(KnownAnswerPaths()[0]);
  const auto& known = reference.hashes.back();

  // Threads with contexts of their own all get the right hash.
  std::atomic<int> wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        // There are four threads, each hashing 50 times in 13-byte pieces, and each Hash call has
        // its own context.
        if (Hash(nullptr, known.message, 13) != known.hex) ++wrong;
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(wrong.load(), 0);

  // One context shared by writers while another thread deletes it: every call either works or
  // reports the vanished handle.
  const L4145Context shared = CreateContext34311();
  ASSERT_EQ(Init34311(shared, nullptr), L4145_OK);
  std::atomic<int> unexpected{0};
  workers.clear();
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const int32_t r = AppendMessage34311(shared, known.message.data(),
                                             static_cast<uint32_t>(known.message.size()));
        if (r != L4145_OK && r != L4145_ERROR_CONTEXT) ++unexpected;
      }
    });
  }
  workers.emplace_back([&] {
    // The yield lets the writers start first, though the order is not guaranteed, so the writers
    // may see the handle live or already gone.
    std::this_thread::yield();
    if (DeleteCryptoContext(shared) != L4145_OK) ++unexpected;
  });
  for (auto& w : workers) w.join();
  EXPECT_EQ(unexpected.load(), 0);
  // The worker already deleted the handle, so a second delete must report it as unknown.
  EXPECT_EQ(DeleteCryptoContext(shared), L4145_ERROR_CONTEXT);
}

}  // namespace
