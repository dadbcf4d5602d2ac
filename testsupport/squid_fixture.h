#pragma once
// Runs the system's squid on loopback as an authenticating proxy for a test: its own temporary
// folder with configuration, password files, pid file and logs, no disk cache, a free port. The
// proxy stops and the folder goes when the object is destroyed. Running as root, squid drops to
// the user "nobody", so the folder is made readable and writable for it.

#include <string>
#include <vector>

#include <sys/types.h>

#include "testsupport/temp_folder.h"

namespace quillon::testing {

struct SquidAccount {
  std::string user;
  std::string password;
};

enum class SquidAuth { Basic, Digest };

class TSquidProxy {
 public:
  // Empty when squid and the helpers it needs are installed; otherwise what is missing.
  static std::string Missing(const std::vector<SquidAuth>& schemes);

  // Starts squid offering the schemes in this order; throws std::runtime_error (with squid's log
  // in the text) when it does not come up within a few seconds.
  TSquidProxy(const std::vector<SquidAuth>& schemes, const SquidAccount& account,
              const std::string& realm = "quillon-test");
  ~TSquidProxy();
  TSquidProxy(const TSquidProxy&) = delete;
  TSquidProxy& operator=(const TSquidProxy&) = delete;

  int Port() const { return port_; }
  // cache.log and access.log, for the message of a failed test.
  std::string Logs() const;

 private:
  void Stop();

  // In /tmp, which "nobody" can reach whatever the test's own temporary folder is.
  TempFolder folder_{"quillon-squid", "/tmp"};
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace quillon::testing
