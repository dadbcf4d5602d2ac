#pragma once
// Runs the system's dnsmasq on 127.0.0.1 as the name server of a test: a port of its own, no
// upstream servers, the names of a hosts file and the mail exchangers given, and every other name
// under the test domain answered as absent. The server stops and its folder goes when the object
// is destroyed.

#include <sys/types.h>

#include <string>
#include <vector>

#include "testsupport/temp_folder.h"

namespace quillon::testing {

struct DnsmasqMailExchanger {
  std::string domain;
  std::string host;
  int preference = 10;
};

class TDnsmasq {
 public:
  // Empty when dnsmasq is installed; otherwise what is missing.
  static std::string Missing();

  // Starts dnsmasq for the domain (names under it that are not listed do not exist) with the
  // hosts file's lines ("address name ...") and the mail exchangers. Throws std::runtime_error
  // (with dnsmasq's output in the text) when it does not come up within a few seconds.
  TDnsmasq(const std::string& domain, const std::string& hosts,
           const std::vector<DnsmasqMailExchanger>& exchangers = {});
  ~TDnsmasq();
  TDnsmasq(const TDnsmasq&) = delete;
  TDnsmasq& operator=(const TDnsmasq&) = delete;

  // The same port serves UDP and TCP.
  int Port() const { return port_; }
  std::string Log() const;

 private:
  void Stop();

  TempFolder folder_{"quillon-dnsmasq"};
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace quillon::testing
