// TaGOST34311 over the curve and hash library, and the loading of that library.

#include "ackseal/gostcrypto/gost34311.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/gostcrypto/lazy_library.h"
#include "foundation/ascii_text.h"
#include "foundation/error.h"
#include "testsupport/hex.h"
#include "testsupport/known_answers.h"

namespace quillon::ackseal {
namespace {

using quillon::testing::KnownAnswerFile;
using quillon::testing::KnownAnswerPaths;
using quillon::testing::ReadKnownAnswers;

// Lower-case hex, the form the known answers are compared in.
std::string Lower(const ByteBuffer& b) {
  return quillon::HexOf(b, HexCase::kLower);
}

TEST(TaGOST34311, KnownAnswersWithEachFormOfTheTable) {
  for (const std::string& path : KnownAnswerPaths()) {
    const KnownAnswerFile file = ReadKnownAnswers(path);
    // Only the default table may also be left out, so only then is an empty table added to the
    // forms tried.
    const bool is_default = ByteBuffer(file.sbox) == DefaultSBox();
    for (const auto& known : file.hashes) {
      SCOPED_TRACE(path + ": " + known.line);
      // The table as 128 bytes, packed, and (for the default one) not given at all.
      std::vector<ByteBuffer> tables = {ByteBuffer(file.sbox), PackSBox(file.sbox)};
      if (is_default) tables.emplace_back();
      for (const ByteBuffer& table : tables) {
        TaGOST34311 hash;
        // SetSBox reports nothing here; a bad table shows up as a failing HashInit, as the refusal
        // test checks.
        hash.SetSBox(table);
        ASSERT_TRUE(hash.SetMode(kModeHash));
        ByteBuffer digest;
        ASSERT_TRUE(hash.Apply(known.message, digest)) << table.size();
        EXPECT_EQ(Lower(digest), known.hex) << "table of " << table.size() << " bytes";
      }
      // The same in pieces, as the signing path feeds content.
      TaGOST34311 hash;
      hash.SetSBox(file.sbox);
      ASSERT_TRUE(hash.HashInit());
      std::span<const uint8_t> rest(known.message);
      while (!rest.empty()) {
        // Pieces of 10243 bytes end partway through a block, so the hash must carry a partial
        // block from one HashUpdate to the next.
        const size_t piece = std::min<size_t>(rest.size(), 10240 + 3);
        ASSERT_TRUE(hash.HashUpdate(rest.first(piece)));
        rest = rest.subspan(piece);
      }
      ByteBuffer digest;
      ASSERT_TRUE(hash.HashFinal(digest));
      EXPECT_EQ(Lower(digest), known.hex);
    }
  }
}

TEST(TaGOST34311, RefusesWhatItCannotHash) {
  TaGOST34311 hash;
  ByteBuffer digest;
  // Update and Final fail before any HashInit, and Apply fails until the hash mode is set.
  EXPECT_FALSE(hash.HashUpdate(ByteBuffer::FromText("abc"))) << "no hash in progress";
  EXPECT_FALSE(hash.HashFinal(digest));
  EXPECT_FALSE(hash.Apply(ByteBuffer::FromText("abc"), digest)) << "not in hash mode";
  // Of every mode from 0 to kMaxMode, SetMode accepts only kModeHash.
  for (int mode = 0; mode <= kMaxMode; ++mode) EXPECT_EQ(hash.SetMode(mode), mode == kModeHash);

  // None of these sizes is an accepted table length, so HashInit fails for each.
  for (size_t size : {1, 63, 100, 129}) {
    hash.SetSBox(ByteBuffer(size));
    EXPECT_FALSE(hash.HashInit()) << size;
  }
  ByteBuffer bad = DefaultSBox();
  bad[5] = 0x11;
  hash.SetSBox(bad);
  EXPECT_FALSE(hash.HashInit()) << "entry above 15";

  // A finished hash takes no more data until the next HashInit.
  hash.SetSBox({});
  ASSERT_TRUE(hash.HashInit());
  ASSERT_TRUE(hash.HashFinal(digest));
  EXPECT_FALSE(hash.HashUpdate(ByteBuffer::FromText("abc")));
  EXPECT_EQ(digest.size(), 32u);
}

TEST(TaGOST34311, AlgorithmIdentifierWithNullOrAbsentParameters) {
  RegisterGostCryptoClasses();
  const ByteBuffer with_null = testing::Hex("300e060a2a8624020101010102010500");
  const ByteBuffer absent = testing::Hex("300c060a2a862402010101010201");
  for (const ByteBuffer& encoding : {with_null, absent}) {
    size_t pos = 0;
    std::unique_ptr<TsmAlgorithm> algorithm = DecodeAlgorithmIdentifier(encoding, pos);
    ASSERT_NE(dynamic_cast<TaGOST34311*>(algorithm.get()), nullptr);
    EXPECT_EQ(algorithm->Encode(), encoding);
  }
  // A newly made object encodes with NULL parameters.
  EXPECT_EQ(TaGOST34311().Encode(), with_null);
}

TEST(LazyLibrary, MissingLibraryAndExportsRaiseTheirTexts) {
  LazyLibrary missing("nosuch.so", {"/nonexistent/nosuch.so", "quillon-no-such-library.so"});
  // Asked twice, the missing library raises the same text both times.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      missing.Function("CreateContext34311");
      ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Library not found: nosuch.so");
    }
  }

  LazyLibrary present("lib4145.so", {"/nonexistent/lib4145.so", QUILLON_LIB4145_PATH});
  EXPECT_NE(present.Function("CreateContext34311"), nullptr);
  // Looking up the same export again returns the same pointer.
  EXPECT_EQ(present.Function("CreateContext34311"), present.Function("CreateContext34311"));
  // Export lookup is exact about case and spaces, and the error text is the library name, a dot
  // and the export name.
  for (const char* name : {"createcontext34311", "CreateContext34311 ", "NoSuchExport"}) {
    try {
      present.Function(name);
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Function not found: lib4145.so.") + name);
    }
  }
}

TEST(TaGOST34311DeathTest, LibraryFailureIsFalse) {
  // The threadsafe style runs the child as a new process, so it loads the failing library named by
  // the environment variable and not one already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process, so that the failing library is the one loaded.
  EXPECT_EXIT(
      {
        setenv("QUILLON_LIB4145", QUILLON_FAILING_LIB4145_PATH, 1);
        TaGOST34311 hash;
        ByteBuffer digest;
        const bool ok = hash.HashInit() && hash.HashUpdate(ByteBuffer::FromText("abc")) &&
                        !hash.HashFinal(digest) && digest.empty();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillon::ackseal
