// relay_load: the relay benchmark's load generator (bench/relay_bench.sh runs it). Loopback
// only, bounded in time and count. Every request goes on a new TCP connection, written as the
// game writes it (HTTP/1.0, "Connection: close", one spare CR LF), and its reply is read to the
// server's close.
//
//   relay_load rps   --port P --target put|get|static [--path /x] --seconds S --concurrency C
//                    [--max-requests N] [--pad N]
//   relay_load games --ports P1[,P2] --games G --seconds S [--think-ms T] [--max-posts N] [--pad N]
//
// --pad N appends N characters to every message posted; --max-posts ends the posting after N
// messages, and the run once they have all arrived.
//
// rps: C requests in flight at all times for S seconds (after a 1 s warm-up): put_move of
// successive numbers by prepared players, get_move of a message that exists, or GET of a
// static file (nginx). Prints requests per second and the latency percentiles.
// games: G games of three players, player k on port P[(k-1) mod n]. Every player holds one
// poll per other player, as the game's polling sockets do, and renews it the moment it is
// answered; the players post in turn, the next one T ms after the previous message reached
// both others. Delivery time is from the start of the post's connection to the end of the
// poll reply that carries the message. The games start spread over the first 2.5 s; the
// percentiles count the messages posted after a 4 s warm-up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double now_ms() { return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count(); }

const char* const kUserAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; .NET CLR 1.1.4322)\r\n";

std::string game_get(const std::string& path_query) {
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

  void start(int port, std::string bytes, std::function<void(bool, const std::string&, double)> done) {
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
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = connect(r->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno != EINPROGRESS) {
      ++errors;
      finish(r, false);
      return;
    }
    epoll_event ev{};
    ev.events = EPOLLOUT | EPOLLIN | EPOLLRDHUP;
    ev.data.ptr = r;
    epoll_ctl(ep_, EPOLL_CTL_ADD, r->fd, &ev);
    ++in_flight;
  }

  void at(double when, std::function<void()> f) { timers_.push({when, seq_++, std::move(f)}); }

  // Runs until stop() or the deadline.
  void run(double deadline) {
    std::vector<epoll_event> events(1024);
    while (!stopped_ && now_ms() < deadline) {
      double wait = deadline - now_ms();
      if (!timers_.empty()) wait = std::min(wait, timers_.top().when - now_ms());
      int n = epoll_wait(ep_, events.data(), int(events.size()), std::max(0, int(wait)));
      for (int i = 0; i < n; ++i) handle(static_cast<Request*>(events[std::size_t(i)].data.ptr), events[std::size_t(i)].events);
      double t = now_ms();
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
    bool operator<(const Timer& o) const { return when > o.when || (when == o.when && seq > o.seq); }
  };

  void handle(Request* r, std::uint32_t events) {
    if (r->sent < r->out.size() && (events & EPOLLOUT)) {
      ssize_t n = send(r->fd, r->out.data() + r->sent, r->out.size() - r->sent, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN) {
        ++errors;
        close_request(r, false);
        return;
      }
      if (n > 0) r->sent += std::size_t(n);
      if (r->sent == r->out.size()) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = r;
        epoll_ctl(ep_, EPOLL_CTL_MOD, r->fd, &ev);
      }
    }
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

  void close_request(Request* r, bool ok) {
    epoll_ctl(ep_, EPOLL_CTL_DEL, r->fd, nullptr);
    --in_flight;
    finish(r, ok);
  }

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
std::string blocking(int port, const std::string& bytes) {
  Loop loop;
  std::string reply;
  loop.start(port, bytes, [&](bool, const std::string& r, double) {
    reply = r;
    loop.stop();
  });
  loop.run(now_ms() + 10000);
  return reply;
}

std::string value_after(const std::string& reply, const std::string& key, std::size_t len) {
  std::size_t at = reply.find(key);
  return at == std::string::npos ? std::string{} : reply.substr(at + key.size(), len);
}

struct Seat {
  int port = 0;
  std::string id, code;
  int player = 0;
};

Seat session(int port, const std::string& query) {
  std::string r = blocking(port, game_get("/relay" + query));
  Seat s;
  s.port = port;
  s.id = value_after(r, ":sysgameID", 7);
  s.code = value_after(r, ":sysgamecode", 33);
  std::string n = value_after(r, ":sysplayer_number", 1);
  s.player = n.empty() ? 0 : n[0] - '0';
  if (s.code.size() != 33) {
    std::fprintf(stderr, "relay_load: session request failed: %s\n", r.c_str());
    std::exit(1);
  }
  return s;
}

double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t k = std::min(v.size() - 1, std::size_t(p / 100.0 * double(v.size())));
  return v[k];
}

struct Args {
  std::map<std::string, std::string> named;
  std::string get(const std::string& k, const std::string& d) const {
    auto it = named.find(k);
    return it == named.end() ? d : it->second;
  }
};

int run_rps(const Args& a) {
  int port = std::stoi(a.get("port", "8080"));
  std::string target = a.get("target", "get");
  std::string path = a.get("path", "/relay");
  double seconds = std::stod(a.get("seconds", "5"));
  int concurrency = std::stoi(a.get("concurrency", "64"));
  long max_requests = std::stol(a.get("max-requests", "5000000"));
  const std::string pad(std::size_t(std::stoi(a.get("pad", "0"))), 'x');

  // Prepared players: each in-flight slot posts as its own players, or polls its own game.
  std::vector<Seat> seats;
  std::vector<int> next_seq;
  if (target != "static") {
    for (int k = 0; k < concurrency; ++k) {
      Seat a1 = session(port, "?action=create_for_friend&nump=2");
      Seat b1 = session(port, "?action=join_with_friend&game_id=" + a1.id);
      if (target == "get") {
        std::string r = blocking(port, game_get("/relay?put_move=2_1&game_code=" + b1.id + "_" + b1.code + "&comnd=Ivo%3Ahello"));
        if (r.find(":sys78put1") == std::string::npos) {
          std::fprintf(stderr, "relay_load: post failed: %s\n", r.c_str());
          return 1;
        }
      }
      seats.push_back(a1);
      seats.push_back(b1);
    }
    next_seq.assign(seats.size(), 1);
  }

  Loop loop;
  std::vector<double> latencies;
  long completed = 0, bad = 0, issued = 0;
  double t0 = now_ms();
  double measure_from = t0 + 1000, measure_to = measure_from + seconds * 1000;
  std::size_t rotate = 0;
  std::function<void(int)> issue = [&](int slot) {
    if (now_ms() >= measure_to || issued >= max_requests) return;
    ++issued;
    std::string bytes;
    std::string expect;
    if (target == "static") {
      bytes = game_get(path);
      expect = "200 OK";
    } else if (target == "put") {
      // Alternate the slot's two players so that both sequences advance.
      std::size_t k = std::size_t(slot) * 2 + (rotate++ & 1);
      Seat& s = seats[k];
      int n = next_seq[k]++;
      bytes = game_get("/relay?put_move=" + std::to_string(s.player) + "_" + std::to_string(n) + "&game_code=" + s.id + "_" +
                       s.code + "&comnd=%3Asys1KC4920" + std::to_string(n % 10) + pad);
      expect = ":sys78put" + std::to_string(n) + "@";
    } else {
      Seat& s = seats[std::size_t(slot) * 2];
      bytes = game_get("/relay?get_move=2_1_1&game_code=" + s.id + "_" + s.code);
      expect = ":sys69get1:sysNARIvo:hello@";
    }
    loop.start(port, bytes, [&, slot, expect](bool ok, const std::string& reply, double started) {
      double t = now_ms();
      bool good = ok && reply.find(expect) != std::string::npos && (target == "static" || reply.back() == '|');
      if (started >= measure_from && t <= measure_to) {
        if (good) {
          ++completed;
          latencies.push_back(t - started);
        } else {
          ++bad;
        }
      }
      issue(slot);
      if (issued >= max_requests && loop.in_flight == 0) loop.stop();
    });
  };
  for (int k = 0; k < concurrency; ++k) issue(k);
  loop.run(measure_to + 5000);
  double rps = double(completed) / seconds;
  std::printf("rps target=%s concurrency=%d seconds=%.1f completed=%ld failed=%ld errors=%ld rps=%.0f p50_ms=%.3f p99_ms=%.3f\n",
              target.c_str(), concurrency, seconds, completed, bad, loop.errors, rps, percentile(latencies, 50),
              percentile(latencies, 99));
  return bad > completed / 100 ? 1 : 0;
}

struct Player;
struct Game {
  std::vector<Player*> players;
  int turn = 0;         // index of the player on turn
  int seq_posted = 0;   // per game: number of the message the player on turn posted last
  int delivered = 0;    // receivers that got the current message
  double posted_at = 0;
};
struct Player {
  Seat seat;
  Game* game = nullptr;
  int index = 0;
  int posted = 0;
  std::map<int, int> next;  // per other player: next message number to poll
};

int run_games(const Args& a) {
  std::vector<int> ports;
  {
    std::string list = a.get("ports", "8080");
    std::size_t at = 0;
    while (at <= list.size()) {
      std::size_t comma = list.find(',', at);
      ports.push_back(std::stoi(list.substr(at, comma - at)));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  int games_count = std::stoi(a.get("games", "1000"));
  double seconds = std::stod(a.get("seconds", "20"));
  double think = std::stod(a.get("think-ms", "500"));
  long max_posts = std::stol(a.get("max-posts", "1000000000"));
  const std::string pad(std::size_t(std::stoi(a.get("pad", "0"))), 'x');
  long posts = 0, arrived = 0;
  double warmup = 4000;  // the games start within the first 2.5 s

  std::vector<Game> games(static_cast<std::size_t>(games_count));
  std::vector<Player> players(static_cast<std::size_t>(games_count) * 3);
  for (int g = 0; g < games_count; ++g) {
    Game& game = games[std::size_t(g)];
    for (int k = 0; k < 3; ++k) {
      Player& p = players[std::size_t(g) * 3 + std::size_t(k)];
      int port = ports[std::size_t(k) % ports.size()];
      p.seat = k == 0 ? session(port, "?action=create_for_friend&nump=3")
                      : session(port, "?action=join_with_friend&game_id=" + game.players[0]->seat.id);
      p.seat.port = port;
      p.game = &game;
      p.index = k;
      game.players.push_back(&p);
    }
  }
  std::fprintf(stderr, "relay_load: %d games of three ready\n", games_count);

  Loop loop;
  std::mt19937 random(1);
  std::vector<double> delivery, post_times;
  long messages = 0, polls = 0, empty_polls = 0, bad = 0;
  double t0 = now_ms();
  double measure_from = t0 + warmup, end = t0 + warmup + seconds * 1000;

  std::function<void(Player&)> post;
  std::function<void(Player&, int)> poll = [&](Player& p, int from) {
    if (now_ms() >= end) return;
    Player& sender = *p.game->players[std::size_t(from - 1)];
    std::string q = "/relay?get_move=" + std::to_string(from) + "_" + std::to_string(p.seat.player) + "_" +
                    std::to_string(p.next[from]) + "&game_code=" + p.seat.id + "_" + p.seat.code;
    ++polls;
    loop.start(p.seat.port, game_get(q), [&, from](bool ok, const std::string& reply, double) {
      double t = now_ms();
      if (!ok || reply.empty() || reply.back() != '|' || reply.find("DRVGS5P") == std::string::npos ||
          reply.find(":sys15Por") != std::string::npos) {
        ++bad;
        loop.at(t + 300, [&, from] { poll(p, from); });  // as the game: again after its timer
        return;
      }
      std::size_t at = 0;
      bool any = false;
      while ((at = reply.find(":sys69get", at)) != std::string::npos) {
        int n = std::atoi(reply.c_str() + at + 9);
        at += 9;
        if (n != p.next[from]) continue;
        any = true;
        p.next[from] = n + 1;
        Game& game = *p.game;
        if (n == sender.posted && game.players[std::size_t(game.turn)] == &sender) {
          if (game.posted_at >= measure_from && t <= end) {
            delivery.push_back(t - game.posted_at);
            ++messages;
          }
          if (++game.delivered == 2) {
            if (++arrived >= max_posts) loop.stop();  // every message posted has arrived
            game.turn = (game.turn + 1) % 3;
            game.delivered = 0;
            Player& next = *game.players[std::size_t(game.turn)];
            loop.at(t + think, [&post, &next] { post(next); });
          }
        }
      }
      if (!any) ++empty_polls;
      poll(p, from);
    });
  };
  post = [&](Player& p) {
    if (now_ms() >= end || posts >= max_posts) return;
    ++posts;
    int n = ++p.posted;
    Game& game = *p.game;
    game.posted_at = now_ms();
    std::string q = "/relay?put_move=" + std::to_string(p.seat.player) + "_" + std::to_string(n) + "&game_code=" + p.seat.id +
                    "_" + p.seat.code + "&comnd=%3Asys1KC49" + std::to_string(n % 100) + pad;
    std::function<void(bool, const std::string&, double)> acked;
    acked = [&, n](bool ok, const std::string& reply, double started) {
      if (started >= measure_from) post_times.push_back(now_ms() - started);
      if (!ok || reply.find(":sys78put" + std::to_string(n) + "@") == std::string::npos) {
        ++bad;
        // As the game: post the same number again.
        std::string again = "/relay?put_move=" + std::to_string(p.seat.player) + "_" + std::to_string(n) + "&game_code=" +
                            p.seat.id + "_" + p.seat.code + "&comnd=%3Asys1KC49" + std::to_string(n % 100) + pad;
        loop.at(now_ms() + 300, [&, again] { loop.start(p.seat.port, game_get(again), [](bool, const std::string&, double) {}); });
      }
    };
    loop.start(p.seat.port, game_get(q), acked);
  };
  // The games start at moments spread over the first 2.5 s, as games do that players start
  // one by one: each game's polls, then its first message within one pace.
  std::uniform_real_distribution<double> start_at(0, 2500), phase(0, think);
  for (auto& g : games) {
    double at = t0 + start_at(random);
    for (Player* p : g.players)
      for (int from = 1; from <= 3; ++from)
        if (from != p->seat.player) {
          p->next[from] = 1;
          loop.at(at, [&poll, p, from] { poll(*p, from); });
        }
    Player& first = *g.players[0];
    loop.at(at + phase(random), [&post, &first] { post(first); });
  }
  loop.run(end + 4000);
  std::vector<double> copy = delivery;
  double p50 = percentile(copy, 50), p99 = percentile(copy, 99), worst = copy.empty() ? 0.0 : copy.back();
  double post50 = percentile(post_times, 50), post99 = percentile(post_times, 99);
  std::printf("games games=%d ports=%zu seconds=%.1f think_ms=%.0f messages=%ld polls=%ld empty_polls=%ld failed=%ld errors=%ld "
              "p50_ms=%.2f p99_ms=%.2f max_ms=%.2f post_p50_ms=%.2f post_p99_ms=%.2f\n",
              games_count, ports.size(), seconds, think, messages, polls, empty_polls, bad, loop.errors,
              p50, p99, worst, post50, post99);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: relay_load rps|games --option value ...\n");
    return 2;
  }
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  Args a;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k.rfind("--", 0) == 0) k = k.substr(2);
    a.named[k] = argv[i + 1];
  }
  std::string mode = argv[1];
  if (mode == "rps") return run_rps(a);
  if (mode == "games") return run_games(a);
  std::fprintf(stderr, "relay_load: unknown mode %s\n", mode.c_str());
  return 2;
}
