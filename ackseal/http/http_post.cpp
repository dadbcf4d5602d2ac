/*
 * Builds a POST request from a URL and the settings, runs it on a THTTPThread that writes into a
 * memory stream, and returns the body only when the thread ends in Done with content. A
 * process-wide settings and log pair, guarded by a mutex and set by SetHttpTransport, feeds the
 * four-argument HttpPost. That overload copies both under the lock and then runs the exchange
 * without holding it.
 */
#include "ackseal/http/http_post.h"

#include <exception>
#include <mutex>

#include "ackseal/http/http_log.h"
#include "foundation/stream.h"

#include "http_thread.h"
#include "http_url.h"

namespace quillon::ackseal {
namespace {

// Function-local statics are built on first use, thread-safely, so they are ready whenever the
// transport is first set or used.
std::mutex& TransportMutex() {
  static std::mutex mutex;
  return mutex;
}
HttpTransportSettings& TransportSettings() {
  static HttpTransportSettings settings;
  return settings;
}
IHttpLog*& TransportLog() {
  static IHttpLog* log = nullptr;
  return log;
}

}  // namespace

THttpRequest MakePostRequest(std::string_view body, std::string_view url,
                             std::string_view content_type, std::string_view accept,
                             const HttpTransportSettings& settings) {
  const HttpUrl parts = SplitUrl(url);
  THttpRequest request;
  request.method = "POST";
  request.scheme = parts.scheme;
  request.host = parts.host;
  request.port = parts.port;
  request.path = parts.path;
  request.body = std::string(body);
  request.timeout = settings.timeout_seconds;
  if (!content_type.empty()) request.AddHeader("Content-Type: " + std::string(content_type));
  if (!accept.empty()) request.AddHeader("Accept: " + std::string(accept));
  // These two lines are added on every request, after the optional Content-Type and Accept.
  request.AddHeader("User-Agent: Transport");
  request.AddHeader("Pragma: no-cache");
  return request;
}

std::string HttpPost(std::string_view body, std::string_view url, std::string_view content_type,
                     std::string_view accept, const HttpTransportSettings& settings, IHttpLog* log,
                     std::shared_ptr<TCancelEvent> cancel) {
  try {
    const THttpRequest request = MakePostRequest(body, url, content_type, accept, settings);
    TMemoryStream output;
    THTTPThread thread(request, &output, settings, log, {}, std::move(cancel));
    thread.Start();
    // The output is read only after WaitFor returns, once the worker has stopped writing to it.
    thread.WaitFor();
    // A body that did not arrive whole is no body: the caller would sign over a cut reply.
    if (thread.State() != HttpState::Done || output.Size() == 0) return {};
    return std::string(reinterpret_cast<const char*>(output.Memory()), size_t(output.Size()));
  } catch (const std::exception& e) {
    // An exception from building the request or running the thread is logged under the worker's
    // place name and turned into the same empty result as any other failure.
    LogTo(log, "THTTPThread.Execute", std::string("Exception: ") + e.what());
    return {};
  }
}

void SetHttpTransport(const HttpTransportSettings& settings, IHttpLog* log) {
  std::lock_guard lock(TransportMutex());
  TransportSettings() = settings;
  TransportLog() = log;
}

std::string HttpPost(std::string_view body, std::string_view url, std::string_view content_type,
                     std::string_view accept) {
  HttpTransportSettings settings;
  IHttpLog* log;
  {
    std::lock_guard lock(TransportMutex());
    settings = TransportSettings();
    // Working on copies means a later SetHttpTransport does not change an exchange that is already
    // running.
    log = TransportLog();
  }
  return HttpPost(body, url, content_type, accept, settings, log);
}

}  // namespace quillon::ackseal
