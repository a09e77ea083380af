/*
 * Test support that starts the relay and a private redis-server as child processes and talks to
 * the relay over loopback TCP. RelayProcess forks and execs the relay, reads its standard output
 * up to the first line, and takes the port from that line. RedisServer tries free ports until one
 * answers PING. exchange opens a fresh connection for each request, sends all the bytes, and reads
 * until the server closes or the time runs out. Client builds GET or POST text from a query and
 * hands the answer to parse_reply; session reads a Seat from the reply, and put and get reuse that
 * Seat.
 */
#include "relay_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

#ifndef ZOKDORV_RELAY_PATH
#define ZOKDORV_RELAY_PATH "zokdorv-relay"
#endif

namespace relaytest {

static const char* const kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n";

RelayProcess::RelayProcess(std::vector<std::string> args, const std::string& workdir,
                           const std::string& stderr_file) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  // --port 0 comes before the caller's arguments, so the relay picks its own port and reports it
  // in its start-up line.
  std::vector<std::string> all = {ZOKDORV_RELAY_PATH, "--port", "0"};
  all.insert(all.end(), args.begin(), args.end());
  pid_ = fork();
  if (pid_ == 0) {
    // In the child, standard output becomes the pipe, and standard error becomes the file when one
    // is given.
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (!stderr_file.empty()) {
      int err = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
    }
    // A failed chdir ends the child with 126 and a failed exec with 127, so the relay itself never
    // runs.
    if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes the write end so that read returns 0 once the child exits or closes its
  // output, which ends the loop before the deadline.
  close(out[1]);
  // The start-up line, within 30 seconds (a store of thousands of games, under the sanitizers).
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string text;
  while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{out[0], POLLIN, 0};
    // Each poll waits 100 ms, so the deadline is checked even while the relay writes nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    char c[256];
    ssize_t n = read(out[0], c, sizeof c);
    if (n <= 0) break;
    text.append(c, std::size_t(n));
  }
  close(out[0]);
  line_ = text.substr(0, text.find('\n'));
  std::size_t colon = line_.rfind(':');
  if (line_.rfind("zokdorv-relay listening on ", 0) != 0 || colon == std::string::npos) {
    // The child is killed and reaped before the throw, so no process is left behind.
    kill_hard();
    throw std::runtime_error("relay did not start: " + text);
  }
  port_ = std::stoi(line_.substr(colon + 1));
}

RelayProcess::~RelayProcess() {
  if (pid_ > 0) terminate();
}

void RelayProcess::kill_hard() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

int RelayProcess::terminate() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  // Up to 100 checks 50 ms apart, about five seconds, then SIGKILL and -1; otherwise the raw
  // waitpid status is returned, not WEXITSTATUS.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    usleep(50 * 1000);
  }
  kill_hard();
  return -1;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding port 0 lets the kernel choose a free port; the socket is closed again, so another
  // process may take the port before it is used.
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

RedisServer::RedisServer(const std::string& dir) {
  // Up to five ports are tried; each try sends up to 100 PINGs of at most 200 ms each, with a 50
  // ms pause between them.
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = free_port();
    pid_t pid = fork();
    if (pid == 0) {
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      std::string port = std::to_string(port_);
      execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", "127.0.0.1", "--save", "",
             "--appendonly", "no", "--dir", dir.c_str(), "--daemonize", "no", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready when it answers PING.
    for (int i = 0; i < 100; ++i) {
      std::string reply = exchange(port_, "PING\r\n", 200);
      if (reply.rfind("+PONG", 0) == 0) {
        pid_ = pid;
        break;
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) break;  // the port was taken: try another
      usleep(50 * 1000);
    }
    // A server that never answered PING is killed and reaped before the next port is tried.
    if (pid_ < 0) {
      ::kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) throw std::runtime_error("redis-server did not start");
}

RedisServer::~RedisServer() { kill(); }

void RedisServer::pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void RedisServer::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

void RedisServer::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

int run_program(const std::vector<std::string>& args, std::string& out) {
  int p[2];
  if (pipe(p) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Standard error goes into the same pipe, so out holds both streams.
    dup2(p[1], 1);
    dup2(p[1], 2);
    close(p[0]);
    close(p[1]);
    std::vector<char*> argv;
    for (auto a : args) argv.push_back(strdup(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(p[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(p[0], buffer, sizeof buffer)) > 0) out.append(buffer, std::size_t(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
double elapsed_ms(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}
}  // namespace

std::string read_until_closed(int fd, int limit_ms) {
  std::string got;
  auto start = std::chrono::steady_clock::now();
  while (elapsed_ms(start) < limit_ms) {
    pollfd p{fd, POLLIN, 0};
    // Each poll waits 50 ms; a recv of 0 (the peer closed) or an error stops the loop early.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

int connect_loopback(int port, const std::string& from) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Binding to another loopback source address first makes the relay see a different client; a
  // failed bind returns -1.
  if (!from.empty()) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      close(fd);
      return -1;
    }
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string exchange(int port, const std::string& bytes, int timeout_ms, const std::string& from) {
  const int fd = connect_loopback(port, from);
  if (fd < 0) return {};
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test;
    // partial sends are continued.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += std::size_t(n);
  }
  std::string reply;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // The remaining time is recomputed on each pass and kept at 1 ms or more, because poll treats
    // a negative timeout as forever.
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, std::size_t(n));
  }
  close(fd);
  return reply;
}

std::string Reply::value(const std::string& key) const {
  for (auto& line : lines) {
    // The key may appear anywhere in a line; the first matching line wins and the rest of that
    // line is returned.
    std::size_t at = line.find(key);
    if (at != std::string::npos) return line.substr(at + key.size());
  }
  return {};
}

bool Reply::has(const std::string& key) const {
  for (auto& line : lines)
    if (line.find(key) != std::string::npos) return true;
  return false;
}

Reply parse_reply(const std::string& raw) {
  Reply r;
  r.raw = raw;
  r.status_line = raw.substr(0, raw.find("\r\n"));
  std::size_t tag = raw.find("DRVGS5P");
  // The raw reply must contain the tag and end with '|', and that '|' must be its only one. The
  // body runs from after the 7-character tag to before the '|', so "DRVGS5Pa@\nb@\n|" gives the
  // lines "a" and "b".
  if (tag == std::string::npos || raw.empty() || raw.back() != '|') return r;
  if (raw.find('|') != raw.size() - 1) return r;
  std::string rest = raw.substr(tag + 7, raw.size() - tag - 8);
  while (!rest.empty()) {
    std::size_t end = rest.find("@\n");
    // The reply comes back with ok false but keeps the lines split so far.
    if (end == std::string::npos) return r;  // unterminated line
    r.lines.push_back(rest.substr(0, end));
    rest = rest.substr(end + 2);
  }
  r.ok = true;
  return r;
}

std::string directory_request(const std::string& host) {
  // The request uses an absolute URL with HTTP/1.0 and no Host header, and an extra CRLF follows
  // the blank line.
  return "GET http://" + host + "/GS/DRV5_GameServer_57.txt HTTP/1.0\r\n" + kUserAgent +
         "Connection: close\r\n\r\n\r\n";
}

std::string get_request(const std::string& path, const std::string& query, const std::string& host,
                        const std::string& version) {
  return "GET " + path + query + " HTTP/" + version + "\r\n" + kUserAgent + "Host: " + host + "\r\n" +
         "Connection: close\r\n\r\n\r\n";
}

std::string post_request(const std::string& path, const std::string& query, const std::string& host,
                         const std::string& version) {
  // The query's leading '?' is dropped to form the body, so query must not be empty.
  // Content-Length counts the body only, not the CRLFs after it.
  std::string body = query.substr(1);
  return "POST " + path + " HTTP/" + version + "\r\n" + kUserAgent + "Host: " + host + "\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n" +
         "Content-Type: application/x-www-form-urlencoded\r\n" + "Connection: close\r\n\r\n" + body +
         "\r\n\r\n";
}

std::string url_encode(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Letters and digits pass through, a space becomes %20, and every other byte becomes uppercase
    // %XX: "_" gives %5F.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out.push_back(char(c));
    } else if (c == ' ') {
      out += "%20";
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

Reply Client::request(const std::string& query) {
  std::string host = "127.0.0.1";
  std::string bytes = post_ ? post_request("/relay", query, host) : get_request("/relay", query, host);
  return parse_reply(exchange(port_, bytes, 10000, from_));
}

Seat Client::session(const std::string& query, Reply* reply) {
  Reply r = request(query);
  Seat s;
  // The fields are cut to fixed widths: a 7-character game id, a one-digit player number and a
  // 33-character code. A missing number gives player 0.
  s.game_id = r.value(":sysgameID").substr(0, 7);
  std::string number = r.value(":sysplayer_number").substr(0, 1);
  s.player = number.empty() ? 0 : number[0] - '0';
  s.code = r.value(":sysgamecode").substr(0, 33);
  if (reply) *reply = r;
  return s;
}

Reply Client::put(const Seat& seat, int seq, const std::string& message) {
  // put_move is player_seq and game_code is id_code; the message is URL-encoded.
  return request("?put_move=" + std::to_string(seat.player) + "_" + std::to_string(seq) + "&game_code=" +
                 seat.game_id + "_" + seat.code + "&comnd=" + url_encode(message));
}

Reply Client::get(const Seat& seat, int from, int seq) {
  // get_move is from_player_seq, naming the sender to read from and then this seat's player.
  return request("?get_move=" + std::to_string(from) + "_" + std::to_string(seat.player) + "_" +
                 std::to_string(seq) + "&game_code=" + seat.game_id + "_" + seat.code);
}

}  // namespace relaytest
