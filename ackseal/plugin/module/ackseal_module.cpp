/*
 * Holds the plug-in's single state and does the work of Init, Sign and Fin. Init drops any earlier
 * state, loads the signer and its token, points the HTTP requester at the proxy and creates the
 * random state. Sign runs only once signer_, rand_ and signed_fn_ are all set: it hashes the
 * host's content, builds a CMS SignedData around the token's signature, adds a time-stamp when
 * enabled and hands the DER encoding to SignedFn. Each failure becomes one logged line and a false
 * result.
 */
#include "ackseal/plugin/module/ackseal_module.h"

#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "ackseal/cms/add_timestamp.h"
#include "ackseal/cms/cms_attribute.h"
#include "ackseal/cms/cms_classes.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/signer_info.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "ackseal/gostcrypto/random_state.h"
#include "ackseal/http/http_post.h"
#include "ackseal/plugin/crystal1_signer.h"
#include "ackseal/x509/x509_classes.h"
#include "foundation/error.h"
#include "foundation/password_encoding.h"
#include "foundation/secret.h"

#include "sequential_stream.h"

namespace quillon::ackseal {

namespace {

constexpr char kInit[] = "Init";
constexpr char kSign[] = "Sign";
constexpr char kFin[] = "Fin";

// call_once registers the classes once per process, even when Init is repeated or called from
// several threads.
void RegisterClassesOnce() {
  static std::once_flag once;
  std::call_once(once, [] { RegisterAcksealClasses(); });
}

// The cast to unsigned prints a negative HRESULT as its 32-bit pattern, e.g. -1 becomes
// "0xFFFFFFFF"; 16 characters hold "0x", eight digits and the terminator.
std::string HexResult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

// A failed step: its line, and no signature.
struct StepFailed {
  std::string message;
};

// A false step becomes StepFailed, which Sign logs as the bare message, without the "Exception: "
// prefix that other exceptions get.
void Require(bool ok, const char* message) {
  if (!ok) throw StepFailed{message};
}

}  // namespace

TAcksealModule& TAcksealModule::Instance() {
  static TAcksealModule module;
  return module;
}

TAcksealModule::~TAcksealModule() {
  Release();
}

// Can run any number of times: rand_ is freed only while non-null and then nulled, and with
// signed_fn_ cleared Sign reports "Not initialized".
void TAcksealModule::Release() {
  signed_fn_ = nullptr;
  if (rand_ != nullptr) {
    RandFree(rand_);
    rand_ = nullptr;
  }
  signer_.reset();
}

bool TAcksealModule::Init(const char* directory, SignedFn signed_fn, LogFn log_fn) {
  // Set before anything else so that Init's own lines, failures included, reach the host.
  log_.SetCallback(log_fn);
  log_.Log(kInit, "Initializing...");
  try {
    Release();
    // The HTTP requester reports through the same callback from now on.
    SetHttpTransport(HttpTransportSettings{}, &log_);
    RegisterClassesOnce();
    if (directory == nullptr) throw Error("Directory = nil");
    auto signer = std::make_unique<TCrystal1Signer>();
    if (!signer->Init(std::string(directory))) {
      log_.Log(kInit, "Cannot initialize signer");
      return false;
    }
    // signer_ is set only after the signer's Init returned true, so a failure leaves it empty and
    // ApplyTransportSettings, which reads it, sees the new settings.
    signer_ = std::move(signer);
    ApplyTransportSettings();
    rand_ = RandCreate(0);
    signed_fn_ = signed_fn;
    log_.Log(kInit, "Successfully initialized");
    return true;
  } catch (const std::exception& e) {
    log_.Log(kInit, std::string("Exception: ") + e.what());
  } catch (...) {
    log_.Log(kInit, "Exception: unknown exception");
  }
  // An exception can come after signer_ is set, e.g. from ApplyTransportSettings; Release drops
  // that half-built state.
  Release();
  return false;
}

void TAcksealModule::ApplyTransportSettings() {
  // Only TCrystal1Signer carries proxy settings; with any other signer the requester keeps the
  // defaults Init gave it.
  const auto* signer = dynamic_cast<const TCrystal1Signer*>(signer_.get());
  if (signer == nullptr) return;
  const TimestampProxySettings& proxy = signer->Config().proxy;
  HttpTransportSettings settings;
  settings.proxy.enabled = proxy.enabled;
  settings.proxy.host = proxy.host;
  settings.proxy.port = proxy.port;
  settings.proxy.authentication = proxy.authentication;
  settings.credentials.user = proxy.username;
  settings.credentials.lm_compatibility_level = proxy.lm_compatibility_level;
  // The requester keeps the password only in the scrambled form and decodes it per response.
  WipeOnExit wipe_scrambled(settings.credentials.password_scrambled);
  {
    // ScramblePassword takes text, so the bytes are copied into a string wiped when this block
    // ends; the scrambled copy in settings is wiped when the function returns, after
    // SetHttpTransport has had it.
    std::string clear(proxy.password.begin(), proxy.password.end());
    WipeOnExit wipe_clear(clear);
    try {
      settings.credentials.password_scrambled = ScramblePassword(clear);
    } catch (const std::runtime_error&) {
      // A text of its own says which setting failed and shows nothing of the password.
      throw Error("Proxy password cannot be kept");
    }
  }
  SetHttpTransport(settings, &log_);
}

bool TAcksealModule::Sign(uint32_t context1, uint32_t context2, ISequentialStream* content) {
  if (!signer_ || rand_ == nullptr || signed_fn_ == nullptr) {
    log_.Log(kSign, "Not initialized");
    return false;
  }
  if (content == nullptr) {
    log_.Log(kSign, "Content = nil");
    return false;
  }
  std::optional<ByteBuffer> encoding;
  try {
    encoding = BuildSignature(*content);
  } catch (const StepFailed& failed) {
    log_.Log(kSign, failed.message);
    return false;
  } catch (const std::exception& e) {
    log_.Log(kSign, std::string("Exception: ") + e.what());
    return false;
  } catch (...) {
    log_.Log(kSign, "Exception: unknown exception");
    return false;
  }
  if (!encoding) return false;

  // The encoding is copied into a stream that wipes its memory, and the original is cleared at
  // once so only one copy lives while the host reads.
  TWipedMemoryStream stream(*encoding);
  encoding->Clear();
  // stream and adapter live in this frame, so the host can read the signature only during
  // SignedFn.
  TSequentialStreamAdapter adapter(stream);
  try {
    // true is returned whenever SignedFn comes back without throwing.
    signed_fn_(context1, context2, &adapter);
  } catch (...) {
    log_.Log(kSign, "Unexpected exception in SignedFn");
    return false;
  }
  return true;
}

std::optional<ByteBuffer> TAcksealModule::BuildSignature(ISequentialStream& content) {
  std::unique_ptr<THashPrimitive> hash = signer_->CreateHashAlgorithm();
  THashPrimitive& content_hash = *hash;
  Require(content_hash.SetMode(kModeHash), "Failed to ContentHash.SetMode(amHash)");
  Require(content_hash.HashInit(), "Failed to ContentHash.HashInit");

  // Read until the stream gives no more bytes: a short read is not taken for the end, since a
  // stream may return less than asked in the middle of the data.
  ByteBuffer chunk(kContentChunkSize);
  for (;;) {
    uint32_t count = 0;
    const HRESULT result = content.Read(chunk.data(), kContentChunkSize, &count);
    if (Failed(result)) {
      throw StepFailed{"Failed to Content.Read(...): " + HexResult(result)};
    }
    // A count larger than asked would run past chunk, so it fails the signature instead of being
    // hashed.
    if (count > kContentChunkSize) {
      throw StepFailed{"Failed to Content.Read(...): count out of range"};
    }
    if (count == 0) break;
    Require(content_hash.HashUpdate(chunk.span().first(count)),
            "Failed to ContentHash.HashUpdate(...)");
  }
  chunk.Clear();

  TctSignedData signed_data;
  signed_data.SetEContentType(oid::kData);
  // Taken before hash moves into DigestAlgorithms; content_hash stays valid afterwards because
  // signed_data owns the same object until it goes out of scope.
  const ObjectFactory hash_class = oid_registry::ClassOf(content_hash.Oid());
  signed_data.DigestAlgorithms().push_back(std::move(hash));

  auto message_digest = std::make_unique<Ta_messageDigest>();
  ByteBuffer digest;
  Require(content_hash.HashFinal(digest), "Failed to ContentHash.HashFinal(...)");
  message_digest->SetDigest(std::move(digest));

  signed_data.SignerInfos().push_back(std::make_unique<TctsdSignerInfo>());
  TctsdSignerInfo& si = *signed_data.SignerInfos().back();
  const TX509Certificate* certificate = signer_->Certificate();
  if (certificate == nullptr || !si.SetSigner(*certificate)) throw Error("si.SetSigner");
  si.SetVersion(1);
  // One reading of the clock feeds both signingTime and binarySigningTime, so the two attributes
  // always agree.
  const int64_t now = CurrentUnixSeconds();
  CmsAttributes& attributes = si.SignedAttributes();
  attributes.push_back(std::make_unique<Ta_contentType>(oid::kData));
  attributes.push_back(std::move(message_digest));
  attributes.push_back(std::make_unique<Ta_signingTime>(now));
  attributes.push_back(std::make_unique<Ta_binarySigningTime>(now));

  // A second hash object, separate from the content hash, becomes the SignerInfo's digest
  // algorithm; SignSignedAttributes hashes the encoded signed attributes with it.
  std::unique_ptr<THashPrimitive> digest_algorithm = signer_->CreateHashAlgorithm();
  Require(digest_algorithm->SetMode(kModeHash), "Failed to si.DigestAlgorithm.SetMode(amHash)");
  si.SetDigestAlgorithm(std::move(digest_algorithm));
  TsmAlgorithm* signature_algorithm = si.SignatureAlgorithm();
  if (signature_algorithm == nullptr) throw Error("si.SignatureAlgorithm = nil");
  Require(signature_algorithm->SetRandState(rand_),
          "Failed to si.SignatureAlgorithm.SetRandState(RandHandle)");
  Require(signature_algorithm->SetMode(kModeSign),
          "Failed to si.SignatureAlgorithm.SetMode(amGenerateSignature)");

  ByteBuffer signature;
  {
    // Encoded after all four attributes are in place, and scoped so the encoding is released right
    // after the token has signed it.
    const ByteBuffer signed_attributes = si.SignedAttributesEncoding();
    Require(signer_->SignSignedAttributes(*si.DigestAlgorithm(), signed_attributes, signature),
            "Failed to Signer.Sign(si)");
  }
  si.SetSignature(std::move(signature));
  signed_data.Certificates().push_back(certificate->Clone());

  if (signer_->TimestampEnabled()) {
    TimestampServices services;
    // The transport posts the request body as text and turns the reply text back into bytes.
    services.transport = [](const TimestampPost& post) {
      const std::string reply = HttpPost(
          std::string_view(reinterpret_cast<const char*>(post.body.data()), post.body.size()),
          post.url, post.content_type, post.accept);
      return ByteBuffer::FromText(reply);
    };
    services.log = [this](const std::string& line) { log_.Log(line); };
    services.rand = rand_;
    // A signature without a time-stamp is still a signature: the result is not checked.
    AddTimestamp(si, signed_data.Certificates(), hash_class, signer_->TimestampAlgorithm(),
                 signer_->TimestampUrl(), services);
  }

  ByteBuffer encoding = EncodeContentInfo(signed_data);
  if (encoding.empty()) throw Error("EncodeContentInfo");
  return encoding;
}

void TAcksealModule::Fin() {
  try {
    Release();
    // A null sink stops the requester from calling into log_ once the host's callback goes.
    SetHttpTransport(HttpTransportSettings{}, nullptr);
  } catch (const std::exception& e) {
    log_.Log(kFin, std::string("Exception: ") + e.what());
  } catch (...) {
    log_.Log(kFin, "Exception: unknown exception");
  }
  // Cleared last so that Fin's own exception lines still reach the host; after this every Log call
  // does nothing.
  log_.SetCallback(nullptr);
}

}  // namespace quillon::ackseal
