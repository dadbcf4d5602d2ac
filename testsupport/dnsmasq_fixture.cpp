/*
 * Runs dnsmasq as a child process on a free loopback port, answering from a hosts file written
 * into the object's scratch folder. The constructor returns only once dnsmasq accepts TCP
 * connections. Stop sends SIGTERM and reaps the process; both the destructor and a failed start go
 * through it, and the log file keeps dnsmasq's output for error texts.
 */
#include "testsupport/dnsmasq_fixture.h"

#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "testsupport/child_process.h"
#include "testsupport/loopback_port.h"

namespace quillon::testing {

std::string TDnsmasq::Missing() {
  // Empty when the configured program is executable by this process; otherwise its path, naming
  // what is missing.
  return access(QUILLON_DNSMASQ_PROGRAM, X_OK) == 0 ? std::string()
                                                    : std::string(QUILLON_DNSMASQ_PROGRAM);
}

TDnsmasq::TDnsmasq(const std::string& domain, const std::string& hosts,
                   const std::vector<DnsmasqMailExchanger>& exchangers) {
  const std::string hosts_path = folder_ / "hosts";
  WriteFile(hosts_path, hosts);
  port_ = FreeLoopbackPort();
  // Run as ourselves: dnsmasq started by root would otherwise change to a user that may not
  // read the hosts file.
  const passwd* user = getpwuid(geteuid());
  // The empty config file, --no-resolv and --no-hosts keep the system's configuration, upstream
  // servers and /etc/hosts out of the answers; --local keeps the queries for the domain here.
  std::vector<std::string> args = {QUILLON_DNSMASQ_PROGRAM,
                                   "--keep-in-foreground",
                                   "--conf-file=/dev/null",
                                   "--no-resolv",
                                   "--no-hosts",
                                   "--addn-hosts=" + hosts_path,
                                   "--listen-address=127.0.0.1",
                                   "--bind-interfaces",
                                   "--port=" + std::to_string(port_),
                                   "--pid-file=" + (folder_ / "dnsmasq.pid"),
                                   "--local=/" + domain + "/",
                                   "--log-facility=-"};
  // When the user cannot be looked up, the option is left out.
  if (user) args.push_back(std::string("--user=") + user->pw_name);
  for (const DnsmasqMailExchanger& mx : exchangers) {
    args.push_back("--mx-host=" + mx.domain + "," + mx.host + "," + std::to_string(mx.preference));
  }
  pid_ = StartProgram(args, folder_ / "dnsmasq.log");
  if (pid_ < 0) throw std::runtime_error("cannot start dnsmasq");
  // When dnsmasq has already exited, AwaitLoopbackListener sets pid_ to -1, so Stop then signals
  // nothing.
  if (!AwaitLoopbackListener(pid_, port_, std::chrono::seconds(10))) {
    const std::string log = Log();
    Stop();
    throw std::runtime_error("dnsmasq did not start:\n" + log);
  }
}

TDnsmasq::~TDnsmasq() {
  Stop();
}

void TDnsmasq::Stop() {
  // pid_ is -1 after a stop or after an exit seen while waiting, so a second call does nothing.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

std::string TDnsmasq::Log() const {
  return ReadFile(folder_ / "dnsmasq.log");
}

}  // namespace quillon::testing
