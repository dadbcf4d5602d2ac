// Feeds arbitrary bytes to the reply side of the HTTP client: the header collector (in pieces
// whose sizes the first byte chooses), then the body collector the header calls for, both
// content-length and chunked, and the challenge parameters of any Proxy-Authenticate value.
// Checks that no collector takes more than its limits allow and that what it stores is what it
// counts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ackseal/http/auth_params.h"
#include "ackseal/http/body_collector.h"
#include "ackseal/http/chunked_body.h"
#include "ackseal/http/proxy_auth_choice.h"
#include "ackseal/http/proxy_auth_digest.h"
#include "ackseal/http/reply_header.h"
#include "foundation/stream.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;
using namespace quillon::ackseal;

using quillon::testing::Check;

constexpr size_t kHeaderLimit = 4096;
constexpr int64_t kBodyLimit = 4096;

void FeedBody(TBodyCollectorAbstract& body, std::string_view bytes, size_t piece) {
  TMemoryStream out;
  bool finished = false;
  while (!bytes.empty() && !finished) {
    const std::string_view part = bytes.substr(0, piece);
    bytes.remove_prefix(part.size());
    int error = 0;
    if (!body.TransferBody(part, error, finished, &out)) {
      Check(error == kBodyMalformed || error == kBodyNotStored);
      break;
    }
    Check(error == 0);
  }
  Check(out.Size() == body.Received());
  Check(body.Received() <= kBodyLimit);
  if (body.ExpectedSize() != kUnknownBodySize) Check(body.Received() <= body.ExpectedSize());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0] % 64) + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  TCollector collector(kHeaderLimit);
  TCollector::Result result = TCollector::Result::NeedMore;
  size_t used = 0;
  while (used < bytes.size() && result == TCollector::Result::NeedMore) {
    const std::string_view part = bytes.substr(used, piece);
    result = collector.Feed(part);
    used += part.size();
  }
  if (result != TCollector::Result::Complete) return 0;
  Check(!collector.StatusCode().empty());
  for (const std::string& line : collector.Lines()) Check(line.size() >= 4);

  const std::string body_bytes = collector.BodyBytes() + std::string(bytes.substr(used));
  const TEntityHeader& header = collector.Header();
  auto chosen = MakeBodyCollector(header, kBodyLimit);
  if (chosen->SetHeader(header)) FeedBody(*chosen, body_bytes, piece);
  TBodyCollectorChunked chunked(kBodyLimit);
  FeedBody(chunked, body_bytes, piece);
  TBodyCollectorContentLength by_length(kBodyLimit);
  if (by_length.SetHeader(header)) FeedBody(by_length, body_bytes, piece);

  ProxyAuthContext context;
  for (const std::string& value : header.proxy_authenticate) {
    const ProxyChallenge challenge = SplitProxyChallenge(value);
    for (const auto& [name, item] : ParseAuthParams(challenge.params)) {
      Check(!name.empty());
      (void)item;
    }
    TProxyAuthenticateDigest digest(context);
    digest.SetParams(challenge.params);
  }
  return 0;
}
