#pragma once
// A loopback HTTP peer that plays a script: for each connection it accepts, a list of steps,
// each reading one request and answering it with fixed bytes. It records every request it read
// and on which connection, so tests can look at what the client sent.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon::ackseal::testing {

struct ScriptStep {
  // Sent after the request has been read.
  std::string reply;
  // Close the connection after the reply.
  bool close_after = false;
  // Read the request and then send nothing until the server stops.
  bool stall = false;
};

using ConnectionScript = std::vector<ScriptStep>;

struct RecordedRequest {
  int connection = 0;
  std::string head;
  std::string body;
};

class TScriptServer {
 public:
  explicit TScriptServer(std::vector<ConnectionScript> connections);
  ~TScriptServer();

  int Port() const { return port_; }
  std::string Url(const std::string& path = "/") const;
  std::vector<RecordedRequest> Requests() const;
  // Connections accepted so far.
  int Accepted() const { return accepted_.load(); }

 private:
  void Run();
  // Reads one request (head and Content-Length body); false when the peer closed or stop.
  bool ReadRequest(int fd, int connection);
  bool WaitReadable(int fd);

  std::vector<ConnectionScript> script_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
  std::string pending_;
  char buffer_unused_[4096];
  std::thread thread_;
};

// An HTTP/1.1 reply with a Content-Length body and the given extra header lines.
std::string Reply(const std::string& status, const std::string& body,
                  const std::vector<std::string>& headers = {});

// The value of a header field in a request head ("" when absent).
std::string HeaderValue(const std::string& head, const std::string& name);

}  // namespace quillon::ackseal::testing
