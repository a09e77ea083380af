// Test support: a relay process started by the test, and a client that writes the game's
// requests of Parts 6.1 and 6.2 byte for byte on a fresh connection each.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace relaytest {

class RelayProcess {
 public:
  // Starts the relay with --port 0 and the given arguments; waits for its start-up line.
  // With stderr_file, the relay's standard error goes to that file.
  explicit RelayProcess(std::vector<std::string> args, const std::string& workdir = "",
                        const std::string& stderr_file = "");
  ~RelayProcess();
  RelayProcess(const RelayProcess&) = delete;
  RelayProcess& operator=(const RelayProcess&) = delete;
  int port() const { return port_; }
  const std::string& startup_line() const { return line_; }
  void kill_hard();    // SIGKILL and reap
  int terminate();     // SIGTERM, reap, exit status
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string line_;
};

// A redis-server of its own on a free loopback port, without persistence, in dir.
class RedisServer {
 public:
  explicit RedisServer(const std::string& dir);
  ~RedisServer();
  int port() const { return port_; }
  void kill();    // SIGKILL now
  void pause();   // SIGSTOP: hung, its connections still accepted by the kernel
  void resume();  // SIGCONT
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// A port that was free a moment ago.
int free_port();

// Runs a program to its end; returns its exit status and its standard output.
int run_program(const std::vector<std::string>& args, std::string& out);

// A TCP connection to 127.0.0.1:port, or -1; from another loopback address (127.0.0.2 ...)
// to act as another client.
int connect_loopback(int port, const std::string& from = "");
// Reads fd until the peer closes it or limit_ms passes.
std::string read_until_closed(int fd, int limit_ms);
// Sends bytes on a new connection to 127.0.0.1:port, reads until the server closes.
std::string exchange(int port, const std::string& bytes, int timeout_ms = 10000, const std::string& from = "");

// The lines of a framed reply (after "DRVGS5P", split at "@" LF, before the final "|");
// empty with ok=false when the frame is wrong.
struct Reply {
  bool ok = false;
  std::string status_line;
  std::vector<std::string> lines;
  std::string raw;
  // The text after key in the first line that carries it; "" when none.
  std::string value(const std::string& key) const;
  bool has(const std::string& key) const;
};
Reply parse_reply(const std::string& raw);

// The game's request texts.
std::string directory_request(const std::string& host);
std::string get_request(const std::string& path, const std::string& query, const std::string& host,
                        const std::string& version = "1.0");
std::string post_request(const std::string& path, const std::string& query, const std::string& host,
                         const std::string& version = "1.0");
std::string url_encode(const std::string& text);

// A player seat as the game holds it.
struct Seat {
  std::string game_id;
  int player = 0;
  std::string code;
};

class Client {
 public:
  explicit Client(int port, bool post = false, std::string from = "") : port_(port), post_(post), from_(std::move(from)) {}
  Reply request(const std::string& query);
  Seat session(const std::string& query, Reply* reply = nullptr);
  Reply put(const Seat& seat, int seq, const std::string& message);
  Reply get(const Seat& seat, int from, int seq);
  void set_port(int port) { port_ = port; }

 private:
  int port_;
  bool post_;
  std::string from_;  // source address; empty = the system's choice
};

// A private game of two: its creator and the friend who joined it.
struct PrivatePair {
  Seat a, b;
};

inline PrivatePair private_pair(Client& c) {
  PrivatePair p;
  p.a = c.session("?action=create_for_friend&nump=2");
  p.b = c.session("?action=join_with_friend&game_id=" + p.a.game_id);
  return p;
}

}  // namespace relaytest
