/*
 * Decides whether the server certificate seen on the control connection is trusted, and keeps the
 * known-servers file. TServerTrust holds the settings and an optional prompt. Accept checks in
 * order: a pinned certificate file, then a CA file, then the known-servers entry, and finally the
 * prompt; it records a newly accepted server through RememberServer. FindKnownServer and
 * RememberServer both read the file line by line through ReadLines and ParseEntry. RememberServer
 * rewrites the whole file through a temporary file that is renamed over it.
 */
#include "control/server_trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "control/ssl_wrapper.h"
#include "drivers/driver_hooks.h"
#include "foundation/ascii_text.h"
#include "platform/error.h"
#include "platform/folders.h"

namespace quillon {

namespace {

struct KnownEntry {
  std::string host_port;
  std::string fingerprint;
};

// Lines "host:port fingerprint"; blank lines and lines starting with "#" are kept as they are.
std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  // A file that cannot be opened yields no lines: no known servers, and RememberServer starts a
  // fresh file.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Trailing carriage returns are dropped, so files with CRLF line endings parse the same.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::optional<KnownEntry> ParseEntry(const std::string& line) {
  if (line.empty() || line[0] == '#') return std::nullopt;
  std::istringstream fields(line);
  KnownEntry entry;
  // Fields after the second are ignored; a one-field line is no entry, but RememberServer keeps it
  // as text.
  if (!(fields >> entry.host_port >> entry.fingerprint)) return std::nullopt;
  return entry;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // If the absolute path cannot be formed, the path is returned as given.
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

TServerTrust::TServerTrust(TrustSettings settings, TrustPrompt prompt)
    : settings_(std::move(settings)), prompt_(std::move(prompt)) {
  // Filled in here, so KnownServersFile never returns an empty path after construction.
  if (settings_.known_servers_file.empty())
    settings_.known_servers_file = platform::AppDataFolder() + kKnownServersFile;
}

TServerTrust TServerTrust::ForLocalServer(const std::string& server_folder, TrustSettings fallback,
                                          TrustPrompt prompt) {
  const std::string file =
      AbsolutePath((std::filesystem::path(server_folder) / kServerCertificateFile).string());
  // Only a file that is not there at all gives way; one that cannot be read is refused later.
  std::error_code error;
  // Only not_found falls back; a status error or a dangling link still pins the path, and Accept
  // refuses it when it cannot be read.
  if (std::filesystem::symlink_status(file, error).type() ==
      std::filesystem::file_type::not_found) {
    return TServerTrust(std::move(fallback), std::move(prompt));
  }
  // The pinned policy carries no prompt and no CA file, and Accept returns before consulting
  // either.
  TrustSettings settings;
  settings.pinned_certificate_file = file;
  return TServerTrust(std::move(settings));
}

TrustPrompt TServerTrust::AcceptNewServers() {
  return [](const std::string&, const std::string&) { return true; };
}

bool TServerTrust::Accept(const std::string& host_port, const std::string& fingerprint,
                          std::string& error) {
  if (fingerprint.empty()) {
    error = "The server " + host_port + " presented no certificate";
    return false;
  }

  // The pinned file wins even when a CA file is also set.
  if (!settings_.pinned_certificate_file.empty()) {
    const std::string& file = settings_.pinned_certificate_file;
    // The file is read on every call, so replacing it affects the next connection.
    std::string expected = PemFileFingerprint(file);
    if (expected.empty()) {
      error = "The server's certificate file (" + file + ") cannot be read";
      return false;
    }
    if (expected != fingerprint) {
      error = "The certificate of server " + host_port +
              " does not match the server's certificate file (" + file +
              "). Expected fingerprint: " + expected + ". Presented fingerprint: " + fingerprint +
              ".";
      return false;
    }
    return true;
  }

  // The handshake has verified chain and name already.
  if (!settings_.ca_file.empty()) return true;

  const std::string& file = settings_.known_servers_file;
  // The first matching line in the file decides.
  if (std::optional<std::string> known = FindKnownServer(file, host_port)) {
    if (*known == fingerprint) return true;
    error = "The certificate of server " + host_port +
            " has changed. Known fingerprint: " + *known +
            ". Presented fingerprint: " + fingerprint +
            ". Connection refused; if the change is expected, remove the server's line from " +
            file + ".";
    return false;
  }
  // Without a prompt, any server not yet known is refused.
  if (!prompt_ || !prompt_(host_port, fingerprint)) {
    error = "The certificate of server " + host_port + " (fingerprint " + fingerprint +
            ") is not trusted";
    if (!settings_.how_to_trust.empty()) error += ". " + settings_.how_to_trust;
    return false;
  }
  std::string write_error;
  if (!RememberServer(file, host_port, fingerprint, write_error)) {
    // Accepted for this connection all the same; the next one asks again.
    ReportToErrorHook(write_error);
  }
  return true;
}

std::string HostPortKey(const std::string& host, int port) {
  // Host "Srv1" with port 11111 gives "srv1:11111"; only the host's case is changed.
  return LowerAscii(host) + ":" + std::to_string(port);
}

std::optional<std::string> FindKnownServer(const std::string& file, const std::string& host_port) {
  for (const std::string& line : ReadLines(file)) {
    std::optional<KnownEntry> entry = ParseEntry(line);
    if (entry && entry->host_port == host_port) return entry->fingerprint;
  }
  return std::nullopt;
}

bool RememberServer(const std::string& file, const std::string& host_port,
                    const std::string& fingerprint, std::string& error) {
  std::string content;
  for (const std::string& line : ReadLines(file)) {
    std::optional<KnownEntry> entry = ParseEntry(line);
    // Every line for host_port is dropped, so duplicates collapse into the one appended at the
    // end.
    if (entry && entry->host_port == host_port) continue;
    content += line + "\n";
  }
  content += host_port + " " + fingerprint + "\n";

  const std::filesystem::path path(file);
  if (path.has_parent_path() && !platform::ForceFolders(path.parent_path().string())) {
    error = "Can't create the folder of the known servers file (" + file + ")";
    return false;
  }
  // Written beside the file and renamed over it, so that a reader never sees half a file.
  const std::string temporary = file + ".tmp" + std::to_string(::getpid());
  // O_TRUNC clears a leftover temporary file, and 0600 limits the new file to its owner.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  if (written) {
    size_t done = 0;
    while (done < content.size()) {
      ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      // An interrupted write is retried; a zero count stops the loop as a failure.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        written = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // fsync runs before the rename so the new content is on disk when it replaces the old file; a
    // failing fsync or close counts as a write failure.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
  }
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    // errno is saved before unlink can overwrite it.
    int code = errno;
    ::unlink(temporary.c_str());
    error = "Can't write the known servers file (" + file + "): " + platform::SystemMessage(code);
    return false;
  }
  return true;
}

}  // namespace quillon
