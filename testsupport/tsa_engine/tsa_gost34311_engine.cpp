// An OpenSSL engine for the test time-stamp authority: the GOST 34.311 digest under OpenSSL's
// name for 1.2.804.2.1.1.1.1.2.1 ("dstu34311"), computed like the curve and hash library does
// (test table, zero start vector). With it "openssl ts -reply" accepts imprints of that algorithm
// and echoes them in its tokens.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <new>

#include "standins/lib4145/gost34311.h"

namespace {

using quillon::lib4145::Gost34311;

struct DigestState {
  Gost34311* hash;
};

DigestState* StateOf(EVP_MD_CTX* context) {
  return static_cast<DigestState*>(EVP_MD_CTX_md_data(context));
}

int Init(EVP_MD_CTX* context) {
  DigestState* state = StateOf(context);
  delete state->hash;
  state->hash = new (std::nothrow) Gost34311();
  return state->hash != nullptr;
}

int Update(EVP_MD_CTX* context, const void* data, size_t length) {
  StateOf(context)->hash->Update(static_cast<const uint8_t*>(data), length);
  return 1;
}

int Final(EVP_MD_CTX* context, unsigned char* digest) {
  StateOf(context)->hash->Final(digest);
  return 1;
}

int Cleanup(EVP_MD_CTX* context) {
  if (DigestState* state = StateOf(context)) {
    delete state->hash;
    state->hash = nullptr;
  }
  return 1;
}

const EVP_MD* Digest() {
  static EVP_MD* md = [] {
    EVP_MD* made = EVP_MD_meth_new(NID_dstu34311, NID_undef);
    EVP_MD_meth_set_result_size(made, Gost34311::kHashSize);
    EVP_MD_meth_set_input_blocksize(made, Gost34311::kBlockSize);
    EVP_MD_meth_set_app_datasize(made, sizeof(DigestState));
    EVP_MD_meth_set_init(made, Init);
    EVP_MD_meth_set_update(made, Update);
    EVP_MD_meth_set_final(made, Final);
    EVP_MD_meth_set_cleanup(made, Cleanup);
    return made;
  }();
  return md;
}

int Digests(ENGINE*, const EVP_MD** md, const int** nids, int nid) {
  static const int kNids[] = {NID_dstu34311};
  if (md == nullptr) {
    *nids = kNids;
    return 1;
  }
  *md = nid == NID_dstu34311 ? Digest() : nullptr;
  return *md != nullptr;
}

int Bind(ENGINE* engine, const char*) {
  if (!ENGINE_set_id(engine, "ackseal_gost34311") ||
      !ENGINE_set_name(engine, "GOST 34.311 digest for the test time-stamp authority") ||
      !ENGINE_set_digests(engine, Digests)) {
    return 0;
  }
  // Known by name, so that the authority's "digests" setting finds it.
  return EVP_add_digest(Digest());
}

}  // namespace

extern "C" {
IMPLEMENT_DYNAMIC_CHECK_FN()
IMPLEMENT_DYNAMIC_BIND_FN(Bind)
}
