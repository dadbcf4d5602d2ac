#pragma once
// A time-stamp authority for tests, made of the openssl command: an EC key and a certificate
// with the critical timeStamping usage in a temporary folder, and "openssl ts -reply" for every
// query. OpenSSL does not know the GOST 34.311 digest; the engine built beside this file
// (tsa_gost34311_engine) teaches it, so the authority answers imprints of that algorithm.
//
// TsaHttpServer puts a loopback HTTP front on it: a thread that accepts POSTs of
// application/timestamp-query and answers application/timestamp-reply.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/temp_folder.h"

namespace quillon::ackseal::testing {

using Bytes = std::vector<uint8_t>;

class TsaFixture {
 public:
  // Makes the folder, key and certificate; throws std::runtime_error when openssl fails.
  explicit TsaFixture(std::string gost_engine_path);
  ~TsaFixture();
  TsaFixture(const TsaFixture&) = delete;
  TsaFixture& operator=(const TsaFixture&) = delete;

  // The DER TimeStampResp that openssl makes for a DER TimeStampReq; empty when it makes none.
  // Calls are serialised (the authority keeps a serial-number file).
  Bytes Reply(const Bytes& query) const;

  const std::string& Folder() const { return folder_; }
  // The authority's certificate, PEM.
  std::string CertificatePem() const;

 private:
  std::string engine_;
  quillon::testing::TempFolder temp_{"ackseal-tsa"};
  std::string folder_ = temp_.Folder();
  mutable std::mutex mutex_;
};

// A loopback HTTP/1.1 front of a TsaFixture on 127.0.0.1 and a port of the system's choice.
class TsaHttpServer {
 public:
  explicit TsaHttpServer(const TsaFixture& tsa);
  ~TsaHttpServer();
  TsaHttpServer(const TsaHttpServer&) = delete;
  TsaHttpServer& operator=(const TsaHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>/tsa"
  std::string Url() const;
  // The number of POSTs answered so far.
  int Requests() const { return requests_.load(); }

 private:
  void Serve();
  void Answer(int client);

  const TsaFixture& tsa_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// A minimal HTTP/1.1 POST client for loopback tests: the reply body of a 200 answer, empty
// otherwise.
Bytes HttpPost(const std::string& url, const std::string& content_type, const Bytes& body);

}  // namespace quillon::ackseal::testing
