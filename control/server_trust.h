#pragma once
// Which server certificates the console accepts on the control connection. One of three
// policies, in this order of precedence:
//  - a pinned certificate file (local computer mode, when the server keeps its certificate as
//    "ControlCert.pem" in its folder): the server must present exactly that certificate;
//  - a CA file: the server's chain and its name are verified against it during the handshake;
//  - otherwise trust on first use: a server's SHA-256 fingerprint is remembered per host:port in
//    the known-servers file once the user (or a command-line option) accepts it, and a server
//    that later presents another certificate is refused.

#include <functional>
#include <optional>
#include <string>

namespace quillon {

// The certificate file a running server writes into its folder.
inline constexpr char kServerCertificateFile[] = "ControlCert.pem";
// The known-servers file, relative to the application data folder.
inline constexpr char kKnownServersFile[] = "Quillon/known_servers";

// Decides whether to trust a server not seen before; the interactive program shows the
// fingerprint and asks.
using TrustPrompt =
    std::function<bool(const std::string& host_port, const std::string& fingerprint)>;

// Every member starts empty, so that a designated initializer names only what it sets.
struct TrustSettings {
  // PEM file of trusted certificates; when set, chain and name are verified against it.
  std::string ca_file{};
  // The known-servers file; empty: platform::AppDataFolder() + kKnownServersFile.
  std::string known_servers_file{};
  // A certificate file (PEM) the server must present exactly.
  std::string pinned_certificate_file{};
  // Ends the refusal of a server not known yet: how the user comes to trust it, in the words of
  // the program that asks.
  std::string how_to_trust{};
};

class TServerTrust {
 public:
  // Without a prompt every server not yet known is refused.
  explicit TServerTrust(TrustSettings settings = {}, TrustPrompt prompt = {});

  // Local computer mode: when server_folder (empty: the current folder) holds the server's
  // certificate file, exactly that certificate. A server that leaves no such file (it need only
  // write its connection parameters) is judged as a remote one, by `fallback` and `prompt`.
  static TServerTrust ForLocalServer(const std::string& server_folder = {},
                                     TrustSettings fallback = {}, TrustPrompt prompt = {});
  // A prompt that accepts every new server: for a command-line option that says so.
  static TrustPrompt AcceptNewServers();

  // Non-empty when the handshake itself must verify the server against this file.
  const std::string& CaFile() const { return settings_.ca_file; }
  const std::string& KnownServersFile() const { return settings_.known_servers_file; }
  const std::string& PinnedCertificateFile() const { return settings_.pinned_certificate_file; }

  // The verdict on the certificate a server presented, after the handshake (fingerprint as
  // CertificateFingerprint gives it, empty when the server sent none). False with the reason.
  bool Accept(const std::string& host_port, const std::string& fingerprint, std::string& error);

 private:
  TrustSettings settings_;
  TrustPrompt prompt_;
};

// The key of a server in the known-servers file: the host in lower case, ":" and the port.
std::string HostPortKey(const std::string& host, int port);
// The fingerprint remembered for host_port; none when absent or the file cannot be read.
std::optional<std::string> FindKnownServer(const std::string& file, const std::string& host_port);
// Adds or replaces the entry of host_port (the folder is created when missing; the file is
// replaced as a whole, readable by its owner only). False with the reason.
bool RememberServer(const std::string& file, const std::string& host_port,
                    const std::string& fingerprint, std::string& error);

}  // namespace quillon
