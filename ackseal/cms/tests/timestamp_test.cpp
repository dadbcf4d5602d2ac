// Time-stamps of a signature: RFC 3161 tokens from the openssl time-stamp authority (directly and
// through its loopback HTTP front), the replies that must be refused, and the Authenticode
// request and counter-signatures.

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ackseal/cms/add_timestamp.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/tests/signing_fixture.h"
#include "ackseal/cms/timestamp_attributes.h"
#include "ackseal/cms/timestamp_messages.h"
#include "ackseal/cms/timestamp_processor.h"
#include "ackseal/gostcrypto/random_state.h"
#include "foundation/mime_coder.h"
#include "testsupport/raising_stream.h"
#include "testsupport/tsa_fixture.h"

namespace quillon::ackseal {
namespace {

using testing::Bytes;
using testing::Gost34311Of;
using testing::SignContent;
using testing::SignerInfoOf;

constexpr int64_t kMoment = 1767225600;  // 2026-01-01 00:00:00 UTC
// Every line AddTimestamp logs begins with this text; the cases compare the whole line.
constexpr char kPrefix[] = "[Ackseal.dll] (AddTimestamp) ";

// Converts between the fixture's Bytes and the library's ByteBuffer in both directions.
Bytes ToBytes(DerData data) {
  return Bytes(data.begin(), data.end());
}

ByteBuffer ToBuffer(const Bytes& bytes) {
  return ByteBuffer(bytes.data(), bytes.size());
}

// Throws when the body is malformed or has trailing bytes, instead of returning null, so a test
// never edits or reads a half-decoded request.
std::unique_ptr<TTimeStampReq> DecodeRequest(DerData body) {
  auto request = std::make_unique<TTimeStampReq>();
  size_t pos = 0;
  if (!request->Decode(body, pos) || pos != body.size()) throw std::runtime_error("bad request");
  return request;
}

// One authority is shared by every test of the suite through a static pointer, while each test
// gets a fresh SignedData and an empty log.
class Timestamp : public ::testing::Test {
 protected:
  // The authority is made before the suite's first test and deleted after its last, so every test
  // and every transport lambda can reach it.
  static void SetUpTestSuite() { tsa_ = new testing::TsaFixture(QUILLON_TSA_GOST_ENGINE_PATH); }
  static void TearDownTestSuite() {
    delete tsa_;
    tsa_ = nullptr;
  }

  // The loops over cases also call SetUp directly, so each case starts from an untouched
  // signature.
  void SetUp() override { signed_data_ = SignContent("Delivery notification", kMoment); }

  TctsdSignerInfo& Info() { return SignerInfoOf(*signed_data_); }

  // AddTimestamp over a transport; the lines logged go to log_.
  bool Add(int32_t algorithm, TimestampTransport transport) {
    TimestampServices services;
    services.transport = std::move(transport);
    // Each logged line is appended to log_; the tests then check either that nothing was logged or
    // that exactly one expected line was.
    services.log = [this](const std::string& line) { log_.push_back(line); };
    // Algorithm 0 asks for the RFC 3161 form and kTimestampAuthenticode for the other; the URL
    // only reaches the transport as post.url.
    return AddTimestamp(Info(), signed_data_->Certificates(), &MakeObject<TaGOST34311>, algorithm,
                        "http://tsa.invalid/", services);
  }

  // A transport that lets the authority answer the request as edit leaves it.
  static TimestampTransport Authority(std::function<void(TTimeStampReq&)> edit = {}) {
    // With edit set, the request is decoded, changed and re-encoded before the authority sees it,
    // so the reply answers a request other than the one AddTimestamp sent; without edit, the body
    // passes unchanged.
    return [edit](const TimestampPost& post) {
      Bytes query = ToBytes(post.body);
      if (edit) {
        std::unique_ptr<TTimeStampReq> request = DecodeRequest(post.body);
        edit(*request);
        query = ToBytes(request->Encode());
      }
      // tsa_ is static, so the lambda reaches it without capturing anything.
      return ToBuffer(tsa_->Reply(query));
    };
  }

  static testing::TsaFixture* tsa_;
  std::unique_ptr<TctSignedData> signed_data_;
  std::vector<std::string> log_;
};

testing::TsaFixture* Timestamp::tsa_ = nullptr;

TEST_F(Timestamp, Rfc3161TokenIsAttached) {
  ByteBuffer sent_nonce, reply;
  // Made once, so the outer lambda can inspect the request and then forward it to the authority.
  TimestampTransport authority = Authority();
  ASSERT_TRUE(Add(0, [&](const TimestampPost& post) {
    EXPECT_EQ(post.content_type, "application/timestamp-query");
    // The RFC 3161 form sends no Accept value.
    EXPECT_EQ(post.accept, "");
    const std::unique_ptr<TTimeStampReq> request = DecodeRequest(post.body);
    EXPECT_EQ(request->version, 1);
    EXPECT_EQ(request->hash_algorithm->Encode(), TaGOST34311().Encode());
    EXPECT_FALSE(request->cert_req);
    // The nonce is dereferenced without a check, so the request must carry one; it is kept to
    // compare with the token's echo.
    sent_nonce = *request->nonce;
    reply = authority(post);
    return reply;
  }));
  // A success logs nothing.
  EXPECT_TRUE(log_.empty());
  ASSERT_EQ(Info().UnsignedAttributes().size(), 1u);
  const auto* token =
      dynamic_cast<const Ta_signatureTimeStampToken*>(Info().UnsignedAttributes()[0].get());
  ASSERT_NE(token, nullptr);
  ASSERT_NE(token->TstInfo(), nullptr);
  // The imprint is the hash of the signature value, not of the signed content.
  EXPECT_EQ(token->TstInfo()->HashedMessage(), Gost34311Of(Info().Signature()));
  EXPECT_EQ(token->TstInfo()->Nonce(), sent_nonce);
  // The token goes out byte for byte as the authority sent it.
  const std::string reply_hex = ToHex(reply), token_hex = ToHex(token->Token());
  // A hex substring search, so the token must appear unchanged in the reply and in the attribute
  // encoding.
  EXPECT_NE(reply_hex.find(token_hex), std::string::npos);
  EXPECT_NE(ToHex(token->Encode()).find(token_hex), std::string::npos);

  // Two requests never share a nonce.
  std::unique_ptr<TctSignedData> other = SignContent("Delivery notification", kMoment);
  ByteBuffer other_nonce;
  TimestampServices services;
  services.transport = [&](const TimestampPost& post) {
    other_nonce = *DecodeRequest(post.body)->nonce;
    return ByteBuffer();
  };
  // The empty reply makes this call fail; its result is ignored because only the nonce it sent
  // matters.
  AddTimestamp(SignerInfoOf(*other), other->Certificates(), &MakeObject<TaGOST34311>, 0, "",
               services);
  EXPECT_NE(other_nonce, sent_nonce);
}

TEST_F(Timestamp, Rfc3161OverHttpWithThePluginsGenerator) {
  testing::TsaHttpServer server(*tsa_);
  // The generator handle is freed right after the call, before any assertion can end the test
  // early.
  const RandHandle rand = RandCreate(0);
  TimestampServices services;
  services.rand = rand;
  services.log = [this](const std::string& line) { log_.push_back(line); };
  std::string url;
  // The post goes to the loopback server's URL; post.url is only recorded, to check that
  // AddTimestamp passes its URL through.
  services.transport = [&](const TimestampPost& post) {
    url = post.url;
    return ToBuffer(testing::HttpPost(server.Url(), post.content_type, ToBytes(post.body)));
  };
  const bool added = AddTimestamp(Info(), signed_data_->Certificates(), &MakeObject<TaGOST34311>, 0,
                                  "http://tsa.invalid/", services);
  RandFree(rand);
  ASSERT_TRUE(added);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(url, "http://tsa.invalid/");
  // Exactly one request reached the server, so no retry happened.
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(CountAttributes(Info().UnsignedAttributes(), oid::kSignatureTimeStampToken), 1u);
  // The front refuses what is not a time-stamp query.
  EXPECT_TRUE(testing::HttpPost(server.Url(), "text/plain", {1, 2, 3}).empty());
}

TEST_F(Timestamp, RepliesThatAreRefused) {
  // Returns the same bytes whatever request was sent.
  const auto fixed = [](Bytes bytes) {
    return [bytes](const TimestampPost&) { return ToBuffer(bytes); };
  };
  // Takes the authority's real reply to the request and then changes it, so only the edited part
  // is wrong.
  const auto edited_reply = [](std::function<void(Bytes&)> edit) {
    return [edit](const TimestampPost& post) {
      Bytes reply = tsa_->Reply(ToBytes(post.body));
      edit(reply);
      return ToBuffer(reply);
    };
  };
  struct Case {
    const char* what;
    TimestampTransport transport;
    std::string logged;
  };
  const Case cases[] = {
      {"rejection without a token", fixed({0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x02}),
       "Time-stamp not granted, status 2"},
      {"rejection with a token", edited_reply([](Bytes& reply) {
         // TimeStampResp header, then PKIStatusInfo 30 03 02 01 00.
         ASSERT_GT(reply.size(), 8u);
         ASSERT_EQ(ToHex(DerData(reply).subspan(4, 5)), "3003020100");
         // The 5 bytes at offset 4 are the PKIStatusInfo, so index 8 is its status value; setting
         // it from 0 to 2 refuses the request while the token stays in the reply.
         reply[8] = 2;
       }),
       "Time-stamp not granted, status 2"},
      {"waiting status", fixed({0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x03}),
       "Time-stamp not granted, status 3"},
      {"granted without a token", fixed({0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x00}),
       "Time-stamp reply holds no token"},
      {"another nonce", Authority([](TTimeStampReq& request) { (*request.nonce)[3] ^= 1; }),
       "Time-stamp token nonce differs from the request"},
      {"no nonce echoed", Authority([](TTimeStampReq& request) { request.nonce.reset(); }),
       "Time-stamp token nonce differs from the request"},
      {"another imprint", Authority([](TTimeStampReq& request) { request.hashed_message[0] ^= 1; }),
       "Time-stamp token imprint differs from the request"},
      {"another imprint algorithm", Authority([](TTimeStampReq& request) {
         const ByteBuffer sha256 = testing::Hex("30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00");
         size_t pos = 0;
         // The request reaches the authority with a different hash algorithm identifier than the
         // one AddTimestamp sent, while its imprint bytes stay the same.
         request.hash_algorithm = DecodeCertificateAlgorithm(sha256, pos);
       }),
       "Time-stamp token imprint algorithm differs from the request"},
      {"garbage", fixed({'<', 'h', 't', 'm', 'l', '>'}), "Time-stamp reply cannot be decoded"},
      {"truncated", edited_reply([](Bytes& reply) { reply.pop_back(); }),
       "Time-stamp reply cannot be decoded"},
      {"bytes after the reply", edited_reply([](Bytes& reply) { reply.push_back(0); }),
       "Time-stamp reply cannot be decoded"},
      {"empty", fixed({}), "ReplyBody is empty"},
      {"transport failure",
       [](const TimestampPost&) -> ByteBuffer { throw std::runtime_error("connection refused"); },
       "Exception: connection refused"},
  };
  // All cases run in one test: each one resets the signature, records its encoding and checks that
  // the failed call changed nothing and logged exactly one line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    log_.clear();
    const ByteBuffer before = EncodeContentInfo(*signed_data_);
    EXPECT_FALSE(Add(0, c.transport));
    EXPECT_TRUE(Info().UnsignedAttributes().empty());
    // The whole SignedData must be unchanged byte for byte, not only its unsigned attributes.
    EXPECT_EQ(EncodeContentInfo(*signed_data_), before);
    EXPECT_EQ(log_, std::vector<std::string>{kPrefix + c.logged});
  }
}

// --- Authenticode ---

const testing::Signer& TsaSigner() {
  // Built from the second variant instead of the default first one, so the counter-signer's
  // certificate is not the signer's.
  static const testing::Signer signer = testing::MakeSigner(testing::kVariants[1]);
  return signer;
}

// A counter-signature as a time-stamp server makes it: signed attributes contentType, signingTime
// and the messageDigest given (of the signature value, when the server is honest).
std::unique_ptr<TctsdSignerInfo> CounterSign(ByteBuffer digest_value) {
  auto info = std::make_unique<TctsdSignerInfo>();
  EXPECT_TRUE(info->SetSigner(*TsaSigner().certificate));
  info->SetDigestAlgorithm(std::make_unique<TaGOST34311>());
  auto digest = std::make_unique<Ta_messageDigest>();
  digest->SetDigest(std::move(digest_value));
  info->SignedAttributes().push_back(std::make_unique<Ta_contentType>(oid::kData));
  // Signing time one second after the signature's own, as a server signing later would set it.
  info->SignedAttributes().push_back(std::make_unique<Ta_signingTime>(kMoment + 1));
  info->SignedAttributes().push_back(std::move(digest));
  // Signed the same way as SignContent: the hash of the signed attributes encoding, signed with
  // the TsaSigner key.
  info->SetSignature(
      testing::TokenSignHash(*TsaSigner().key, Gost34311Of(info->SignedAttributesEncoding())));
  return info;
}

// The Base64 body of a reply SignedData: lines of 64 characters ended by CR LF, a zero byte.
ByteBuffer AuthenticodeReply(const TctSignedData& reply) {
  // Base64 of the whole ContentInfo encoding, not of the bare SignedData.
  const std::string text = Base64Coder().Encode(EncodeContentInfo(reply).span());
  std::string body;
  // A 130-character text becomes lines of 64, 64 and 2 characters, each ended by CR LF.
  for (size_t i = 0; i < text.size(); i += 64) body += text.substr(i, 64) + "\r\n";
  body.push_back('\0');
  return ByteBuffer::FromText(body);
}

TEST_F(Timestamp, AuthenticodeRequestForm) {
  const TTimestampProcessorAbstract& processor = TimestampProcessor(kTimestampAuthenticode);
  EXPECT_EQ(processor.ContentType(), "application/octet-stream");
  EXPECT_EQ(processor.Accept(), "application/octet-stream");
  TMemoryStream body;
  TimestampExpectation expected;
  // BuildRequest writes the body into the stream; no transport is involved, so the request form
  // can be checked alone.
  ASSERT_TRUE(processor.BuildRequest(Info(), body, &MakeObject<TaGOST34311>, nullptr, expected));
  const std::string text(reinterpret_cast<const char*>(body.Memory()),
                         static_cast<size_t>(body.Size()));
  ASSERT_GE(text.size(), 3u);
  // The body must end with CR LF followed by one zero byte.
  EXPECT_EQ(text.substr(text.size() - 3), std::string("\r\n\0", 3));
  std::string joined;
  size_t start = 0;
  // Walks the lines until only the final zero byte is left; every line has at most 64 characters,
  // and every line but the last has exactly 64.
  while (start + 1 < text.size()) {
    const size_t end = text.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - start, 64u);
    if (text.find("\r\n", end + 2) != std::string::npos) {
      EXPECT_EQ(end - start, 64u);
    }
    joined += text.substr(start, end - start);
    start = end + 2;
  }
  // The joined lines, with their CR LF removed, must be valid Base64.
  const auto der = Base64Coder().Decode(joined);
  ASSERT_TRUE(der.has_value());
  TctData data;
  data.SetData(Info().Signature());
  // The expected request is a SEQUENCE of an object identifier and a ContentInfo of data that
  // holds the signature value.
  const ByteBuffer expected_der = EncodeSequence(
      {testing::Hex("06 0A 2B 06 01 04 01 82 37 03 02 01"), EncodeContentInfo(data)});
  EXPECT_EQ(ToHex(DerData(der->data(), der->size())), ToHex(expected_der));
}

TEST_F(Timestamp, AuthenticodeCounterSignaturesAndCertificates) {
  TctSignedData reply;
  reply.DigestAlgorithms().push_back(std::make_unique<TaGOST34311>());
  const ByteBuffer digest = Gost34311Of(Info().Signature());
  // Two counter-signatures over the same digest; both must be kept, in reply order.
  reply.SignerInfos().push_back(CounterSign(digest));
  reply.SignerInfos().push_back(CounterSign(digest));
  reply.Certificates().push_back(TsaSigner().certificate->Clone());
  const ByteBuffer body = AuthenticodeReply(reply);

  ASSERT_TRUE(Add(kTimestampAuthenticode, [&](const TimestampPost& post) {
    EXPECT_EQ(post.content_type, "application/octet-stream");
    EXPECT_EQ(post.accept, "application/octet-stream");
    return body;
  }));
  EXPECT_TRUE(log_.empty());
  ASSERT_EQ(Info().UnsignedAttributes().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto* counter =
        dynamic_cast<const Ta_counterSignature*>(Info().UnsignedAttributes()[i].get());
    ASSERT_NE(counter, nullptr);
    // Each attribute carries the reply's SignerInfo at the same index, unchanged.
    EXPECT_EQ(counter->SignerInfo().Encode(), reply.SignerInfos()[i]->Encode());
  }
  ASSERT_EQ(signed_data_->Certificates().size(), 2u);
  // The reply's certificate is appended after the signer's own.
  EXPECT_EQ(signed_data_->Certificates()[1]->Encode(), TsaSigner().certificate_der);
}

TEST_F(Timestamp, AuthenticodeRepliesThatAreRefused) {
  const ByteBuffer digest = Gost34311Of(Info().Signature());
  ByteBuffer other_digest = digest;
  // Flipping one bit makes the second counter-signature cover something else; the reply is refused
  // as a whole even though its first counter-signature is right.
  other_digest[0] ^= 1;
  TctSignedData one_wrong;
  one_wrong.DigestAlgorithms().push_back(std::make_unique<TaGOST34311>());
  one_wrong.SignerInfos().push_back(CounterSign(digest));
  one_wrong.SignerInfos().push_back(CounterSign(other_digest));
  one_wrong.Certificates().push_back(TsaSigner().certificate->Clone());
  // Has a digest algorithm but no SignerInfo at all.
  TctSignedData no_signer;
  no_signer.DigestAlgorithms().push_back(std::make_unique<TaGOST34311>());
  TctData data;
  data.SetData(ByteBuffer::FromText("not signed"));

  struct Case {
    const char* what;
    ByteBuffer body;
    const char* logged;
  };
  const Case cases[] = {
      {"a counter-signature of something else", AuthenticodeReply(one_wrong),
       "Time-stamp counter-signature digest differs from the signature"},
      {"no counter-signer", AuthenticodeReply(no_signer), "Time-stamp reply holds no signer"},
      {"a ContentInfo of data",
       ByteBuffer::FromText(Base64Coder().Encode(EncodeContentInfo(data).span())),
       "Time-stamp reply is not a SignedData"},
      {"not Base64", ByteBuffer::FromText("<html>busy</html>"), "Time-stamp reply is not Base64"},
      {"an RFC 3161 reply", ByteBuffer({0x30, 0x05, 0x30, 0x03, 0x02, 0x01, 0x00}),
       "Time-stamp reply is not Base64"},
  };
  // After each refusal there are no attributes and only the signer's own certificate, so nothing
  // from the reply was kept.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    log_.clear();
    EXPECT_FALSE(Add(kTimestampAuthenticode, [&](const TimestampPost&) { return c.body; }));
    EXPECT_TRUE(Info().UnsignedAttributes().empty());
    EXPECT_EQ(signed_data_->Certificates().size(), 1u);
    // c.logged is a const char* here, so kPrefix is made a std::string before the two are joined.
    EXPECT_EQ(log_, std::vector<std::string>{std::string(kPrefix) + c.logged});
  }
}

// A failure of the exchange is logged and leaves the signature without a time-stamp; running out
// of memory or a programming error passes on to the export that reports it.
TEST_F(Timestamp, OnlyAFailedExchangeIsLogged) {
  // Each raised failure names an exception and says whether AddTimestamp is to handle it.
  for (const quillon::testing::RaisedFailure& raised : quillon::testing::RaisedFailures()) {
    SCOPED_TRACE(raised.name);
    SetUp();
    log_.clear();
    const auto transport = [&](const TimestampPost&) -> ByteBuffer {
      // The transport throws that failure as the exchange's outcome.
      std::rethrow_exception(raised.failure);
    };
    if (raised.handled) {
      EXPECT_FALSE(Add(0, transport));
      ASSERT_EQ(log_.size(), 1u);
      // rfind from position 0 returns 0 only when the line begins with the prefix and "Exception:
      // ".
      EXPECT_EQ(log_[0].rfind(std::string(kPrefix) + "Exception: ", 0), 0u) << log_[0];
    } else {
      // An unhandled failure leaves AddTimestamp before anything is logged.
      EXPECT_ANY_THROW(Add(0, transport));
      EXPECT_TRUE(log_.empty());
    }
    // Whether the failure was logged or passed on, no time-stamp is attached.
    EXPECT_TRUE(Info().UnsignedAttributes().empty());
  }
}

}  // namespace
}  // namespace quillon::ackseal
