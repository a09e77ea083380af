// The benchmarks' load loop: requests on new loopback connections, each written whole and read
// to the server's close, driven by epoll and timers on one thread; and the set-up helpers.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

namespace relayload {

using Clock = std::chrono::steady_clock;
inline double now_ms() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

inline const char* const kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n";

inline std::string game_get(const std::string& path_query) {
  return "GET " + path_query + " HTTP/1.0\r\n" + kUserAgent + "Host: 127.0.0.1\r\nConnection: close\r\n\r\n\r\n";
}

struct Request {
  int fd = -1;
  std::string out;
  std::size_t sent = 0;
  std::string in;
  double started = 0;
  std::function<void(bool ok, const std::string& reply, double started)> done;
};

class Loop {
 public:
  Loop() { ep_ = epoll_create1(0); }
  ~Loop() { close(ep_); }

  // source: a loopback address to connect from (127.x.y.z in host order), 0 for the system's.
  void start(int port, std::string bytes, std::function<void(bool, const std::string&, double)> done,
             std::uint32_t source = 0) {
    // The request lives on the heap until finish deletes it. If socket, bind or connect fails
    // here, done runs at once inside start and in_flight is never raised; otherwise in_flight
    // counts it until close_request.
    auto* r = new Request;
    r->out = std::move(bytes);
    r->done = std::move(done);
    r->started = now_ms();
    r->fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (r->fd < 0) {
      ++errors;
      finish(r, false);
      return;
    }
    int one = 1;
    setsockopt(r->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (source != 0) {
      sockaddr_in from{};
      from.sin_family = AF_INET;
      from.sin_addr.s_addr = htonl(source);
      if (bind(r->fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
        ++errors;
        finish(r, false);
        return;
      }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = connect(r->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // A non-blocking connect normally returns EINPROGRESS; the finished connect then shows up as
    // EPOLLOUT in handle.
    if (rc != 0 && errno != EINPROGRESS) {
      ++errors;
      finish(r, false);
      return;
    }
    epoll_event ev{};
    // The request asks for write readiness until every byte of out has been sent; handle then
    // narrows it to reading.
    ev.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
    ev.data.ptr = r;
    epoll_ctl(ep_, EPOLL_CTL_ADD, r->fd, &ev);
    ++in_flight;
  }

  // seq_ breaks ties, so timers set for the same moment run in the order they were added.
  void at(double when, std::function<void()> f) { timers_.push({when, seq_++, std::move(f)}); }

  // Runs until stop() or the deadline.
  void run(double deadline) {
    std::vector<epoll_event> events(1024);
    while (!stopped_ && now_ms() < deadline) {
      double wait = deadline - now_ms();
      // The wait is the sooner of the deadline and the earliest timer. The int cast truncates, so
      // 0.7 ms left becomes a 0 ms poll, and a timer already due is clamped to 0.
      if (!timers_.empty()) wait = std::min(wait, timers_.top().when - now_ms());
      int n = epoll_wait(ep_, events.data(), int(events.size()), std::max(0, int(wait)));
      for (int i = 0; i < n; ++i) handle(static_cast<Request*>(events[std::size_t(i)].data.ptr), events[std::size_t(i)].events);
      double t = now_ms();
      // Timers run after the socket events of each pass. f is copied before pop because pop
      // destroys the top entry, and f may add new timers.
      while (!timers_.empty() && timers_.top().when <= t) {
        auto f = timers_.top().f;
        timers_.pop();
        f();
      }
    }
  }
  void stop() { stopped_ = true; }

  long errors = 0;
  long in_flight = 0;

 private:
  struct Timer {
    double when;
    long seq;
    std::function<void()> f;
    // The comparison is inverted so the max-first priority_queue yields the earliest when first,
    // and the lower seq on equal times.
    bool operator<(const Timer& o) const { return when > o.when || (when == o.when && seq > o.seq); }
  };

  void handle(Request* r, std::uint32_t events) {
    // Partial sends only advance sent; the rest goes out on a later EPOLLOUT.
    if (r->sent < r->out.size() && (events & EPOLLOUT)) {
      ssize_t n = send(r->fd, r->out.data() + r->sent, r->out.size() - r->sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) {
        ++errors;
        close_request(r, false);
        return;
      }
      if (n > 0) r->sent += std::size_t(n);
      // Once the request is fully written, the socket stops watching for EPOLLOUT, so a connection
      // that stays writable does not wake the loop on every pass.
      if (r->sent == r->out.size()) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = r;
        epoll_ctl(ep_, EPOLL_CTL_MOD, r->fd, &ev);
      }
    }
    // The socket is read until EAGAIN. A return of 0 means the server closed, which is the only
    // successful end, with the whole reply in in.
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
      char buffer[8192];
      while (true) {
        ssize_t n = recv(r->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
          r->in.append(buffer, std::size_t(n));
          continue;
        }
        if (n == 0) {
          close_request(r, true);
          return;
        }
        if (errno == EAGAIN) return;
        ++errors;
        close_request(r, false);
        return;
      }
    }
  }

  // close_request is used only for requests registered with epoll, because it also lowers
  // in_flight.
  void close_request(Request* r, bool ok) {
    epoll_ctl(ep_, EPOLL_CTL_DEL, r->fd, nullptr);
    --in_flight;
    finish(r, ok);
  }

  // done, in and started are moved out before the delete, so done may start new requests and still
  // get the reply.
  void finish(Request* r, bool ok) {
    if (r->fd >= 0) close(r->fd);
    auto done = std::move(r->done);
    std::string in = std::move(r->in);
    double started = r->started;
    delete r;
    done(ok, in, started);
  }

  int ep_;
  bool stopped_ = false;
  long seq_ = 0;
  std::priority_queue<Timer> timers_;
};

// A blocking request for the set-up steps.
inline std::string blocking(int port, const std::string& bytes, std::uint32_t source = 0) {
  // run ends at stop or after 10 s. If the request never finishes, the callback never runs and the
  // returned reply stays empty.
  Loop loop;
  std::string reply;
  loop.start(port, bytes, [&](bool, const std::string& r, double) {
    reply = r;
    loop.stop();
  }, source);
  loop.run(now_ms() + 10000);
  return reply;
}

inline std::string value_after(const std::string& reply, const std::string& key, std::size_t len) {
  // value_after returns len characters after the first key, fewer if the reply ends sooner, or
  // empty if the key is absent.
  std::size_t at = reply.find(key);
  return at == std::string::npos ? std::string{} : reply.substr(at + key.size(), len);
}

struct Seat {
  int port = 0;
  std::string id, code;
  int player = 0;
};

inline Seat session(int port, const std::string& query, std::uint32_t source = 0) {
  std::string r = blocking(port, game_get("/relay" + query), source);
  Seat s;
  s.port = port;
  s.id = value_after(r, ":sysgameID", 7);
  s.code = value_after(r, ":sysgamecode", 33);
  std::string n = value_after(r, ":sysplayer_number", 1);
  // The player number is one digit character; 0 if missing.
  s.player = n.empty() ? 0 : n[0] - '0';
  // A 33-character code is the only success test; anything else ends the process after printing
  // the reply.
  if (s.code.size() != 33) {
    std::fprintf(stderr, "relay_load: session request failed: %s\n", r.c_str());
    std::exit(1);
  }
  return s;
}

inline double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // percentile sorts v in place, then takes index floor(p/100·n) capped at n−1. For n=10: p=50
  // gives 5, p=99 gives 9.
  std::size_t k = std::min(v.size() - 1, std::size_t(p / 100.0 * double(v.size())));
  return v[k];
}

struct Args {
  std::map<std::string, std::string> named;
  // get returns the default d when the option was not given.
  std::string get(const std::string& k, const std::string& d) const {
    auto it = named.find(k);
    return it == named.end() ? d : it->second;
  }
};

}  // namespace relayload
