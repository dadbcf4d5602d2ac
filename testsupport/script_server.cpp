/*
 * Runs a loopback HTTP server on its own thread that plays the connection scripts in order. Run
 * accepts one connection per script. ReadRequest collects each request's head and Content-Length
 * body in pending_ and records it under mutex_, and then the step's reply bytes are sent. The
 * destructor writes a byte to stop_pipe_, which wakes every wait, so the thread ends and can be
 * joined.
 */
#include "testsupport/script_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quillon::ackseal::testing {

TScriptServer::TScriptServer(std::vector<ConnectionScript> connections)
    : script_(std::move(connections)) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 here, so the system picks a free port, and getsockname reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listen_fd_, 8) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe(stop_pipe_) != 0) {
    throw std::runtime_error("script server cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

TScriptServer::~TScriptServer() {
  // Wakes WaitReadable and any stalled step, so Run returns before the join.
  [[maybe_unused]] const ssize_t n = write(stop_pipe_[1], "x", 1);
  thread_.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::string TScriptServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<RecordedRequest> TScriptServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool TScriptServer::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
  // Ten seconds with neither data nor stop counts as a failure.
  if (poll(fds, 2, 10000) <= 0) return false;
  if (fds[1].revents) return false;
  return true;
}

bool TScriptServer::ReadRequest(int fd, int connection) {
  // Bytes past the end of one request stay in pending_ for the next request on the same
  // connection; Run clears them for each new connection.
  std::string& data = pending_;
  char buffer[4096];
  size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    if (!WaitReadable(fd)) return false;
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    data.append(buffer, size_t(n));
  }
  RecordedRequest request;
  request.connection = connection;
  request.head = data.substr(0, head_end + 4);
  const std::string length = HeaderValue(request.head, "Content-Length");
  // A missing Content-Length means no body. For example, a 100-byte head that ends in the blank
  // line with Content-Length: 5 makes the loop wait until data holds 105 bytes.
  const size_t body_size = length.empty() ? 0 : std::strtoul(length.c_str(), nullptr, 10);
  while (data.size() < head_end + 4 + body_size) {
    if (!WaitReadable(fd)) return false;
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return false;
    data.append(buffer, size_t(n));
  }
  request.body = data.substr(head_end + 4, body_size);
  data.erase(0, head_end + 4 + body_size);
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
  return true;
}

void TScriptServer::Run() {
  for (size_t c = 0; c < script_.size(); ++c) {
    if (!WaitReadable(listen_fd_)) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ++accepted_;
    pending_.clear();
    bool open = true;
    for (const ScriptStep& step : script_[c]) {
      if (!ReadRequest(fd, int(c))) {
        open = false;
        break;
      }
      if (step.stall) {
        pollfd stop{stop_pipe_[0], POLLIN, 0};
        // A stalled step holds the connection without replying until the destructor signals stop,
        // then ends the thread and serves no later script.
        poll(&stop, 1, -1);
        close(fd);
        return;
      }
      size_t sent = 0;
      while (sent < step.reply.size()) {
        const ssize_t n =
            send(fd, step.reply.data() + sent, step.reply.size() - sent, MSG_NOSIGNAL);
        // A failed send drops the rest of this reply, but the steps still go on.
        if (n <= 0) break;
        sent += size_t(n);
      }
      if (step.close_after) {
        open = false;
        break;
      }
    }
    // A connection whose steps are played stays open until the client closes it.
    while (open && WaitReadable(fd)) {
      // Bytes sent after the script ends are read and dropped, not recorded.
      const ssize_t n = recv(fd, buffer_unused_, sizeof(buffer_unused_), 0);
      if (n <= 0) break;
    }
    close(fd);
  }
}

std::string Reply(const std::string& status, const std::string& body,
                  const std::vector<std::string>& headers) {
  std::string reply = "HTTP/1.1 " + status + "\r\n";
  for (const std::string& line : headers) reply += line + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return reply;
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const size_t at = head.find(key);
  if (at == std::string::npos) return {};
  const size_t start = at + key.size();
  // When the field is the head's last line with no CRLF after it, find returns npos and substr
  // takes the rest of the head; the name must match in case.
  return head.substr(start, head.find("\r\n", start) - start);
}

}  // namespace quillon::ackseal::testing
