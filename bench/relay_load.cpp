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
#include "load_loop.hpp"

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

using namespace relayload;

namespace {

int run_rps(const Args& a) {
  int port = std::stoi(a.get("port", "8080"));
  std::string target = a.get("target", "get");
  std::string path = a.get("path", "/relay");
  double seconds = std::stod(a.get("seconds", "5"));
  int concurrency = std::stoi(a.get("concurrency", "64"));
  long max_requests = std::stol(a.get("max-requests", "5000000"));
  const std::string pad(std::size_t(std::stoi(a.get("pad", "0"))), 'x');

  // Prepared players. get: each in-flight slot polls a message of its own game. put: each slot
  // posts as one seat until it has posted kPostsPerSeat messages, then takes a fresh seat from
  // a pool made beforehand; nobody reads these messages, and a seat's share of unread messages
  // at the relay holds about a hundred of them.
  constexpr int kPostsPerSeat = 100;
  std::vector<Seat> seats;
  std::vector<int> next_seq;
  std::vector<std::size_t> slot_seat(std::size_t(concurrency), 0);
  std::size_t fresh = 0;
  if (target == "get") {
    for (int k = 0; k < concurrency; ++k) {
      Seat a1 = session(port, "?action=create_for_friend&nump=2");
      Seat b1 = session(port, "?action=join_with_friend&game_id=" + a1.id);
      std::string r = blocking(port, game_get("/relay?put_move=2_1&game_code=" + b1.id + "_" + b1.code + "&comnd=Ivo%3Ahello"));
      if (r.find(":sys78put1") == std::string::npos) {
        std::fprintf(stderr, "relay_load: post failed: %s\n", r.c_str());
        return 1;
      }
      seats.push_back(a1);
    }
  } else if (target == "put") {
    // Enough seats for 40,000 posts a second (twice what one relay here takes) over the run
    // and its warm-up; each game holds 4 connections of the relay's capacity until it expires.
    long posts = std::min(max_requests, long((seconds + 1.5) * 40000));
    std::size_t games = std::size_t(posts / (2 * kPostsPerSeat) + concurrency);
    for (std::size_t g = 0; g < games; ++g) {
      Seat a1 = session(port, "?action=create_for_friend&nump=2");
      seats.push_back(a1);
      seats.push_back(session(port, "?action=join_with_friend&game_id=" + a1.id));
    }
    for (auto& s : slot_seat) s = fresh++;
  }
  next_seq.assign(seats.size(), 1);

  Loop loop;
  std::vector<double> latencies;
  long completed = 0, bad = 0, issued = 0;
  double t0 = now_ms();
  double measure_from = t0 + 1000, measure_to = measure_from + seconds * 1000;
  std::function<void(int)> issue = [&](int slot) {
    if (now_ms() >= measure_to || issued >= max_requests) return;
    ++issued;
    std::string bytes;
    std::string expect;
    if (target == "static") {
      bytes = game_get(path);
      expect = "200 OK";
    } else if (target == "put") {
      std::size_t& k = slot_seat[std::size_t(slot)];
      if (next_seq[k] > kPostsPerSeat) {
        if (fresh == seats.size()) {
          std::fprintf(stderr, "relay_load: every prepared seat has posted %d messages\n", kPostsPerSeat);
          return;
        }
        k = fresh++;
      }
      Seat& s = seats[k];
      int n = next_seq[k]++;
      bytes = game_get("/relay?put_move=" + std::to_string(s.player) + "_" + std::to_string(n) + "&game_code=" + s.id + "_" +
                       s.code + "&comnd=%3Asys1KC4920" + std::to_string(n % 10) + pad);
      expect = ":sys78put" + std::to_string(n) + "@";
    } else {
      Seat& s = seats[std::size_t(slot)];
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
