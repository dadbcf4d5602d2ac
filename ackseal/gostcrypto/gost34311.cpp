/*
 * Computes GOST 34.311 hashes through exports of the external curve and hash library. Each export
 * is resolved on first use and cached. HashInit creates a library context with the chosen
 * substitution table, HashUpdate feeds data into it, and HashFinal reads the 32 bytes and frees
 * it. The object holds at most one context at a time, and each path that ends a hash releases it.
 */
#include "ackseal/gostcrypto/gost34311.h"

#include <algorithm>
#include <cstdint>

#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/lib4145_library.h"

namespace quillon::ackseal {

namespace {

// Each export is looked up on its first use and kept.
auto CreateFn() {
  // If the lookup throws, the static stays uninitialised, so the next call retries it.
  static const auto fn = Lib4145Function<decltype(&CreateContext34311)>("CreateContext34311");
  return fn;
}
auto SetSBoxFn() {
  static const auto fn = Lib4145Function<decltype(&SetSBox34311)>("SetSBox34311");
  return fn;
}
auto InitFn() {
  static const auto fn = Lib4145Function<decltype(&Init34311)>("Init34311");
  return fn;
}
auto AppendFn() {
  static const auto fn = Lib4145Function<decltype(&AppendMessage34311)>("AppendMessage34311");
  return fn;
}
auto GetHashFn() {
  static const auto fn = Lib4145Function<decltype(&GetHash34311)>("GetHash34311");
  return fn;
}
auto DeleteFn() {
  static const auto fn = Lib4145Function<decltype(&DeleteCryptoContext)>("DeleteCryptoContext");
  return fn;
}

}  // namespace

TaGOST34311::~TaGOST34311() {
  try {
    ReleaseContext();
  } catch (...) {
    // A context exists only when the library loaded, so the lookup cannot fail; a destructor
    // must not throw in any case.
  }
}

void TaGOST34311::ReleaseContext() {
  if (context_ == 0) return;
  // Zeroes the member before deleting, so the context is never freed twice even if the delete
  // throws.
  const L4145Context context = context_;
  context_ = 0;
  DeleteFn()(context);
}

bool TaGOST34311::HashInit() {
  // Any earlier hash is dropped first. If setup then fails, no context remains and HashUpdate and
  // HashFinal return false.
  ReleaseContext();
  ByteBuffer table;
  switch (sbox_.size()) {
    case 0:
      table = DefaultSBox();
      break;
    case kPackedSBoxSize:
      table = ExpandSBox(sbox_);
      break;
    case kSBoxSize:
      table = sbox_;
      break;
    default:
      return false;
  }
  const L4145Context context = CreateFn()();
  if (context == 0) return false;
  // A context that fails to take the table or the start vector is freed at once rather than kept.
  if (SetSBoxFn()(context, table.data()) != L4145_OK || InitFn()(context, nullptr) != L4145_OK) {
    DeleteFn()(context);
    return false;
  }
  context_ = context;
  return true;
}

bool TaGOST34311::HashUpdate(std::span<const uint8_t> data) {
  if (context_ == 0) return false;
  constexpr size_t kMaxPiece = size_t{1} << 30;  // the library takes 32-bit lengths
  // Because this is a do-while, empty input still makes one call of length 0. Larger input goes in
  // pieces of at most 2^30 bytes.
  do {
    const size_t piece = std::min(data.size(), kMaxPiece);
    if (AppendFn()(context_, data.data(), static_cast<uint32_t>(piece)) != L4145_OK) return false;
    data = data.subspan(piece);
  } while (!data.empty());
  return true;
}

bool TaGOST34311::HashFinal(ByteBuffer& hash) {
  if (context_ == 0) return false;
  ByteBuffer result(kHashSize);
  const bool ok = GetHashFn()(context_, result.data(), kHashSize) == L4145_OK;
  // The context is freed whether or not the read succeeded; hash is written only on success.
  ReleaseContext();
  if (!ok) return false;
  hash = std::move(result);
  return true;
}

}  // namespace quillon::ackseal
