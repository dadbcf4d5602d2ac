// The GOST 34.311 exports of the library.

#include <memory>
#include <new>

#include "crypto/gost/lib4145.h"
#include "foundation/secret.h"
#include "standins/lib4145/gost34311.h"

#include "context_registry.h"

namespace quillon::lib4145 {
namespace {

// Holds one hash and its C-side state. kCreated lasts until Init34311, kAbsorbing accepts data,
// and kFinished keeps the digest in result. Gost34311::Final must not be followed by Update before
// another Init, so the digest is computed once and cached.
class Hash34311Context : public CryptoContext {
 public:
  enum class State { kCreated, kAbsorbing, kFinished };

  // The cached digest is wiped when the last ContextLock or the registry lets go of the context.
  ~Hash34311Context() override { Wipe(result); }

  Gost34311 hash;
  State state = State::kCreated;
  uint8_t result[Gost34311::kHashSize] = {};
};

using HashLock = ContextLock<Hash34311Context>;
using State = Hash34311Context::State;

}  // namespace
}  // namespace quillon::lib4145

using namespace quillon::lib4145;

extern "C" {

L4145Context CreateContext34311(void) {
  try {
    return RegisterContext(std::make_shared<Hash34311Context>());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int32_t SetSBox34311(L4145Context context, const uint8_t* sbox) {
  HashLock ctx = LockContext<Hash34311Context>(context);
  if (!ctx) return L4145_ERROR_CONTEXT;
  if (sbox == nullptr) return L4145_ERROR_ARGUMENT;
  return ctx->hash.SetSBox({sbox, quillon::gost28147::kSBoxSize}) ? L4145_OK : L4145_ERROR_ARGUMENT;
}

int32_t Init34311(L4145Context context, const uint8_t* start_vector) {
  HashLock ctx = LockContext<Hash34311Context>(context);
  if (!ctx) return L4145_ERROR_CONTEXT;
  ctx->hash.Init(start_vector);
  // Init is allowed in any state, so a finished context restarts from a fresh start vector and can
  // be reused.
  ctx->state = State::kAbsorbing;
  return L4145_OK;
}

int32_t AppendMessage34311(L4145Context context, const uint8_t* data, uint32_t length) {
  HashLock ctx = LockContext<Hash34311Context>(context);
  if (!ctx) return L4145_ERROR_CONTEXT;
  // A null pointer with length 0 is accepted as an empty append.
  if (data == nullptr && length > 0) return L4145_ERROR_ARGUMENT;
  // After GetHash34311 the hash has been finalised, so further data is refused until Init runs
  // again.
  if (ctx->state != State::kAbsorbing) return L4145_ERROR_STATE;
  ctx->hash.Update(data, length);
  return L4145_OK;
}

int32_t GetHash34311(L4145Context context, uint8_t* hash, uint32_t length) {
  HashLock ctx = LockContext<Hash34311Context>(context);
  if (!ctx) return L4145_ERROR_CONTEXT;
  if (hash == nullptr || length < Gost34311::kHashSize) return L4145_ERROR_ARGUMENT;
  if (ctx->state == State::kCreated) return L4145_ERROR_STATE;
  // Only the first GetHash34311 after Init runs Final; later calls copy the same cached bytes.
  if (ctx->state == State::kAbsorbing) {
    ctx->hash.Final(ctx->result);
    ctx->state = State::kFinished;
  }
  for (size_t i = 0; i < Gost34311::kHashSize; ++i) hash[i] = ctx->result[i];
  return L4145_OK;
}

}  // extern "C"
