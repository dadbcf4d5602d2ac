/*
 * Builds a time-stamp authority out of openssl commands and puts an HTTP front on it. TsaFixture's
 * constructor makes a P-256 key, a time-stamping certificate, a serial file and a ts
 * configuration. Reply() passes each query through files to "openssl ts -reply" with the GOST
 * engine, holding mutex_ because every call reuses the same file names and advances the serial
 * file. TsaHttpServer binds an ephemeral loopback port and serves one connection at a time on its
 * own thread, checking stop_ between polls. Answer() parses just enough HTTP to reach Reply().
 * HttpPost is the matching client.
 */
#include "testsupport/tsa_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "testsupport/child_process.h"
#include "testsupport/temp_folder.h"

namespace quillon::ackseal::testing {

namespace {

// Runs a program with arguments (no shell), its output appended to log; true on exit status 0.
bool Run(const std::vector<std::string>& args, const std::string& log) {
  // Each run appends its output to the same log, so the output of several runs stays together.
  return quillon::testing::RunProgram(args, log) == 0;
}

using quillon::testing::WriteFile;

// A missing file gives empty Bytes, which callers treat as failure.
Bytes ReadFile(const std::string& path) {
  const std::string bytes = quillon::testing::ReadFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

// Loops over partial sends. MSG_NOSIGNAL turns a closed peer into a failed send instead of a
// SIGPIPE that would end the test process.
bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

void SetTimeout(int fd) {
  // With these timeouts a silent peer makes recv or send fail after 10 s, which ends every read
  // loop here instead of blocking the serving thread or the client.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// The cast to unsigned char keeps tolower defined for bytes above 0x7F.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The value of a header in a block of header lines; empty when absent.
std::string HeaderValue(const std::string& headers, const std::string& name) {
  // The name is matched without regard to case, a trailing CR is dropped, and the first match
  // wins. For example, "Content-Length:  42\r" gives "42".
  std::istringstream lines(headers);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t colon = line.find(':');
    if (colon == std::string::npos || Lower(line.substr(0, colon)) != Lower(name)) continue;
    size_t start = colon + 1;
    while (start < line.size() && line[start] == ' ') ++start;
    return line.substr(start);
  }
  return {};
}

}  // namespace

// folder_ is already set here, because temp_ and folder_ are declared before the body runs.
TsaFixture::TsaFixture(std::string gost_engine_path) : engine_(std::move(gost_engine_path)) {
  const std::string log = folder_ + "/openssl.log";
  // -nodes writes the key without a passphrase, so "openssl ts -reply" can sign without prompting.
  if (!Run({"openssl",
            "req",
            "-x509",
            "-newkey",
            "ec",
            "-pkeyopt",
            "ec_paramgen_curve:P-256",
            "-nodes",
            "-keyout",
            folder_ + "/tsa.key",
            "-out",
            folder_ + "/tsa.crt",
            "-subj",
            "/CN=Ackseal test TSA",
            "-days",
            "30",
            "-addext",
            "extendedKeyUsage=critical,timeStamping",
            "-addext",
            "keyUsage=critical,digitalSignature"},
           log)) {
    throw std::runtime_error("openssl cannot make the TSA certificate");
  }
  // The serial file that openssl ts reads, starting at 01, for the serial numbers of its tokens.
  WriteFile(folder_ + "/serial", "01\n");
  // The digests line admits dstu34311 only because Reply() loads the engine that defines it.
  WriteFile(folder_ + "/tsa.cnf",
            "[ tsa ]\n"
            "default_tsa = tsa_config\n"
            "[ tsa_config ]\n"
            "serial = " +
                folder_ +
                "/serial\n"
                "crypto_device = builtin\n"
                "signer_cert = " +
                folder_ +
                "/tsa.crt\n"
                "signer_key = " +
                folder_ +
                "/tsa.key\n"
                "signer_digest = sha256\n"
                "default_policy = 1.3.6.1.4.1.5898.99.1\n"
                "digests = dstu34311, sha256\n"
                "accuracy = secs:1\n"
                "ordering = no\n"
                "tsa_name = no\n"
                "ess_cert_id_chain = no\n"
                "ess_cert_id_alg = sha256\n");
}

TsaFixture::~TsaFixture() = default;

Bytes TsaFixture::Reply(const Bytes& query) const {
  // Serialises callers, since query.tsq, reply.tsr and the serial file are shared by every call.
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string query_path = folder_ + "/query.tsq", reply_path = folder_ + "/reply.tsr";
  {
    std::ofstream out(query_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(query.data()),
              static_cast<std::streamsize>(query.size()));
  }
  // Removing the old reply means whatever ReadFile finds was written by this run.
  std::filesystem::remove(reply_path);
  if (!Run({"openssl", "ts", "-reply", "-engine", engine_, "-queryfile", query_path, "-config",
            folder_ + "/tsa.cnf", "-out", reply_path},
           folder_ + "/openssl.log")) {
    // openssl's reason for the failure stays in openssl.log.
    return {};
  }
  return ReadFile(reply_path);
}

std::string TsaFixture::CertificatePem() const {
  const Bytes pem = ReadFile(folder_ + "/tsa.crt");
  return std::string(pem.begin(), pem.end());
}

// The zeroed port in address asks the system for a free one, which getsockname then reports.
TsaHttpServer::TsaHttpServer(const TsaFixture& tsa) : tsa_(tsa) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The socket is closed here because a throwing constructor runs no destructor.
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("cannot listen on the loopback interface");
  }
  port_ = ntohs(address.sin_port);
  // The thread starts last, after listener_ and port_ are ready.
  thread_ = std::thread([this] { Serve(); });
}

// Serve() sees stop_ within one 50 ms poll, or after the client it is handling. The listener is
// closed only after join, so the thread never uses a closed descriptor.
TsaHttpServer::~TsaHttpServer() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

std::string TsaHttpServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/tsa";
}

void TsaHttpServer::Serve() {
  while (!stop_) {
    pollfd fd{listener_, POLLIN, 0};
    // The short poll timeout is what lets the loop notice stop_ with no connection arriving.
    if (poll(&fd, 1, 50) <= 0) continue;
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    SetTimeout(client);
    Answer(client);
    close(client);
  }
}

// Headers are read until the blank line, up to 1 MiB. Anything larger, or a peer that closes
// early, gets no answer at all.
void TsaHttpServer::Answer(int client) {
  constexpr size_t kMaxRequest = 1 << 20;
  std::string data;
  size_t header_end = std::string::npos;
  char buffer[4096];
  while ((header_end = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxRequest) {
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  if (header_end == std::string::npos) return;
  const std::string headers = data.substr(0, header_end);
  // Without Content-Length, strtoul("") gives 0 and the body is empty.
  const size_t length = std::strtoul(HeaderValue(headers, "Content-Length").c_str(), nullptr, 10);
  if (length > kMaxRequest) return;
  // Bytes read past the blank line already belong to the body.
  std::string body = data.substr(header_end + 4);
  while (body.size() < length) {
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    body.append(buffer, static_cast<size_t>(n));
  }
  // Drops any bytes beyond the declared length.
  body.resize(length);

  std::string status = "200 OK";
  Bytes reply;
  if (headers.rfind("POST ", 0) != 0) {
    status = "405 Method Not Allowed";
  } else if (Lower(HeaderValue(headers, "Content-Type")) != "application/timestamp-query") {
    status = "415 Unsupported Media Type";
  } else {
    // Counted before the authority runs, so a request answered with 500 is counted too.
    ++requests_;
    reply = tsa_.Reply(Bytes(body.begin(), body.end()));
    if (reply.empty()) status = "500 Internal Server Error";
  }
  // Error answers carry the same headers with Content-Length 0. Connection: close tells the client
  // that the end of the stream ends the body.
  std::string answer = "HTTP/1.1 " + status +
                       "\r\nContent-Type: application/timestamp-reply\r\nContent-Length: " +
                       std::to_string(reply.size()) + "\r\nConnection: close\r\n\r\n";
  answer.append(reply.begin(), reply.end());
  SendAll(client, answer);
}

Bytes HttpPost(const std::string& url, const std::string& content_type, const Bytes& body) {
  const std::string prefix = "http://";
  if (url.rfind(prefix, 0) != 0) return {};
  const size_t slash = url.find('/', prefix.size());
  const std::string authority = url.substr(prefix.size(), slash - prefix.size());
  const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
  const size_t colon = authority.find(':');
  if (colon == std::string::npos) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // std::stoi throws std::invalid_argument when the port is not a number.
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(authority.substr(colon + 1))));
  if (inet_pton(AF_INET, authority.substr(0, colon).c_str(), &address.sin_addr) != 1) return {};

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return {};
  SetTimeout(fd);
  std::string response;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    std::string request =
        "POST " + path + " HTTP/1.1\r\nHost: " + authority + "\r\nContent-Type: " + content_type +
        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    request.append(body.begin(), body.end());
    if (SendAll(fd, request)) {
      char buffer[4096];
      ssize_t n;
      // Reads until the server closes the connection or the receive timeout expires.
      while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        response.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  const size_t header_end = response.find("\r\n\r\n");
  // Only a 200 answer counts, and its body is everything after the blank line, with no
  // Content-Length check.
  if (response.rfind("HTTP/1.1 200 ", 0) != 0 || header_end == std::string::npos) return {};
  return Bytes(response.begin() + static_cast<std::ptrdiff_t>(header_end + 4), response.end());
}

}  // namespace quillon::ackseal::testing
