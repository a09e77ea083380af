// relay_crowd: the relay under a crowd (bench/relay_bench.sh runs it). Running games of three
// play on while newcomers keep arriving, each from a loopback address of its own, until and
// past the relay's capacity. Loopback only, bounded in time and count.
//
//   relay_crowd --port P --running G --seconds S [--addresses A] [--newcomers-per-second R]
//               [--think-ms T] [--max-newcomers N]
//
// G games start before the newcomers, their seats spread over A addresses (127.1.x.y). From
// the third second on, R newcomers a second (127.2.x.y, one address each) ask for a private
// game of three; an admitted one is joined by its two friends at once and plays like the
// others. Every player holds a poll per other player and renews it at once; the players post
// in turn, T ms after the previous message reached both others. Delivery time: from the start
// of the post's connection to the end of the poll reply that carries it, for every game
// admitted, split into before the first refusal, the two seconds after it, and past them.
// Lost: requests of admitted games not answered 200 with their frame (the game repeats them).
// A refused newcomer must get the line "The Game Server is full. Try again later." with 200.
#include "load_loop.hpp"

#include <sys/resource.h>

#include <memory>
#include <random>

using namespace relayload;

namespace {

const std::string kFullLine = ":sys15Por* The Game Server is full. Try again later.";

struct Game;
struct Player {
  Seat seat;
  std::uint32_t source = 0;
  Game* game = nullptr;
  int next[6] = {};
  int posted = 0;
};
struct Game {
  std::vector<std::unique_ptr<Player>> players;
  int turn = 0, delivered = 0;
  double posted_at = 0;
};

std::uint32_t loopback(int net, int n) { return (127u << 24) | (std::uint32_t(net) << 16) | std::uint32_t(n / 250 << 8) | std::uint32_t(n % 250 + 1); }

bool framed(bool ok, const std::string& reply) {
  return ok && reply.rfind("HTTP/1.0 200 OK", 0) == 0 && !reply.empty() && reply.back() == '|' &&
         reply.find("DRVGS5P") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  Args a;
  for (int i = 1; i + 1 < argc; i += 2) a.named[std::string(argv[i]).substr(2)] = argv[i + 1];
  const int port = std::stoi(a.get("port", "8080"));
  const int running = std::stoi(a.get("running", "100"));
  const int addresses = std::max(1, std::stoi(a.get("addresses", "50")));
  const double seconds = std::stod(a.get("seconds", "20"));
  const double rate = std::stod(a.get("newcomers-per-second", "50"));
  const double think = std::stod(a.get("think-ms", "500"));
  const long max_newcomers = std::stol(a.get("max-newcomers", "100000"));

  std::vector<std::unique_ptr<Game>> games;
  for (int g = 0; g < running; ++g) {
    auto game = std::make_unique<Game>();
    const std::uint32_t from = loopback(1, g % addresses);
    for (int k = 0; k < 3; ++k) {
      auto p = std::make_unique<Player>();
      p->source = from;
      p->seat = k == 0 ? session(port, "?action=create_for_friend&nump=3", from)
                       : session(port, "?action=join_with_friend&game_id=" + game->players[0]->seat.id, from);
      p->game = game.get();
      game->players.push_back(std::move(p));
    }
    games.push_back(std::move(game));
  }
  std::fprintf(stderr, "relay_crowd: %d running games of three ready\n", running);

  Loop loop;
  const double t0 = now_ms(), newcomers_from = t0 + 2000, end = t0 + 2000 + seconds * 1000;
  double first_refusal = 0;
  std::vector<std::pair<double, double>> delivery;  // (posted at, delivery ms)
  long lost = 0, admitted = 0, refused_with_line = 0, refused_otherwise = 0, newcomers = 0;
  std::string odd_refusal, odd_lost;

  std::function<void(Player&)> post;
  std::function<void(Player&, int)> poll = [&](Player& p, int from) {
    if (now_ms() >= end) return;
    std::string q = "/relay?get_move=" + std::to_string(from) + "_" + std::to_string(p.seat.player) + "_" +
                    std::to_string(p.next[from]) + "&game_code=" + p.seat.id + "_" + p.seat.code;
    loop.start(port, game_get(q), [&, from](bool ok, const std::string& reply, double) {
      double t = now_ms();
      if (!framed(ok, reply) || reply.find(":sys15Por") != std::string::npos) {
        if (t < end && lost++ == 0) odd_lost = ok ? reply.substr(0, 300) : "(poll connection failed)";
        loop.at(t + 300, [&, from] { poll(p, from); });  // as the game: again after its timer
        return;
      }
      Game& game = *p.game;
      Player& sender = *game.players[std::size_t(from - 1)];
      for (std::size_t at = 0; (at = reply.find(":sys69get", at)) != std::string::npos;) {
        int n = std::atoi(reply.c_str() + at + 9);
        at += 9;
        if (n != p.next[from]) continue;
        p.next[from] = n + 1;
        if (n == sender.posted && game.players[std::size_t(game.turn)].get() == &sender) {
          if (t <= end) delivery.emplace_back(game.posted_at, t - game.posted_at);
          if (++game.delivered == 2) {
            game.turn = (game.turn + 1) % 3;
            game.delivered = 0;
            Player& next = *game.players[std::size_t(game.turn)];
            loop.at(t + think, [&post, &next] { post(next); });
          }
        }
      }
      poll(p, from);
    }, p.source);
  };
  std::function<void(Player&, int)> send_post = [&](Player& p, int n) {
    std::string q = "/relay?put_move=" + std::to_string(p.seat.player) + "_" + std::to_string(n) + "&game_code=" +
                    p.seat.id + "_" + p.seat.code + "&comnd=%3Asys1KC49" + std::to_string(n % 100);
    loop.start(port, game_get(q), [&, n](bool ok, const std::string& reply, double) {
      if (framed(ok, reply) && reply.find(":sys78put" + std::to_string(n) + "@") != std::string::npos) return;
      if (now_ms() < end && lost++ == 0) odd_lost = ok ? reply.substr(0, 300) : "(post connection failed)";
      loop.at(now_ms() + 300, [&, n] { send_post(p, n); });  // as the game: the same number again
    }, p.source);
  };
  post = [&](Player& p) {
    if (now_ms() >= end) return;
    p.game->posted_at = now_ms();
    send_post(p, ++p.posted);
  };
  auto play = [&](Game& g, double at) {
    for (auto& p : g.players)
      for (int from = 1; from <= 3; ++from)
        if (from != p->seat.player) {
          p->next[from] = 1;
          Player* player = p.get();
          loop.at(at, [&poll, player, from] { poll(*player, from); });
        }
    Player* first = g.players[0].get();
    loop.at(at + think, [&post, first] { post(*first); });
  };
  std::mt19937 random(1);
  std::uniform_real_distribution<double> spread(0, 1500);
  for (auto& g : games) play(*g, t0 + spread(random));

  // Newcomers: a private game of three each; its friends join once it is admitted.
  std::function<void(Game*, int)> join = [&](Game* g, int k) {
    const std::uint32_t from = g->players[0]->source;
    loop.start(port, game_get("/relay?action=join_with_friend&game_id=" + g->players[0]->seat.id), [&, g, k, from](bool ok, const std::string& r, double) {
      auto p = std::make_unique<Player>();
      p->source = from;
      p->game = g;
      p->seat.id = value_after(r, ":sysgameID", 7);
      p->seat.code = value_after(r, ":sysgamecode", 33);
      std::string n = value_after(r, ":sysplayer_number", 1);
      p->seat.player = n.empty() ? 0 : n[0] - '0';
      if (!framed(ok, r) || p->seat.code.size() != 33) {
        if (lost++ == 0) odd_lost = ok ? r.substr(0, 300) : "(join connection failed)";  // a friend turned away
        return;
      }
      g->players.push_back(std::move(p));
      if (k < 3) join(g, k + 1);
      else play(*g, now_ms());
    }, from);
  };
  std::function<void()> arrive = [&] {
    double t = now_ms();
    if (t >= end - 2000 || newcomers >= max_newcomers) return;
    const std::uint32_t from = loopback(2, int(newcomers++));
    loop.start(port, game_get("/relay?action=create_for_friend&nump=3"), [&, from](bool ok, const std::string& r, double) {
      std::string code = value_after(r, ":sysgamecode", 33);
      if (framed(ok, r) && code.size() == 33) {
        ++admitted;
        auto g = std::make_unique<Game>();
        auto p = std::make_unique<Player>();
        p->source = from;
        p->game = g.get();
        p->seat = {port, value_after(r, ":sysgameID", 7), code, 1};
        g->players.push_back(std::move(p));
        join(g.get(), 2);
        games.push_back(std::move(g));
        return;
      }
      if (first_refusal == 0) first_refusal = now_ms();
      if (framed(ok, r) && r.find(kFullLine + "@") != std::string::npos) {
        ++refused_with_line;
      } else {
        ++refused_otherwise;
        if (odd_refusal.empty()) odd_refusal = ok ? r.substr(0, 200) : "(connection failed)";
      }
    }, from);
    loop.at(t + 1000.0 / rate, arrive);
  };
  loop.at(newcomers_from, arrive);
  loop.run(end + 3000);

  std::vector<double> before, at_capacity, past;
  const double edge = first_refusal > 0 ? first_refusal : end;
  for (auto& [posted, ms] : delivery) {
    if (posted < t0 + 3000) continue;  // the running games' start
    (posted < edge ? before : posted < edge + 2000 ? at_capacity : past).push_back(ms);
  }
  auto figures = [](const char* name, std::vector<double>& v) {
    double p50 = percentile(v, 50), p99 = percentile(v, 99);
    std::printf(" %s_messages=%zu %s_p50_ms=%.2f %s_p99_ms=%.2f", name, v.size(), name, p50, name, p99);
  };
  std::printf("crowd running=%d addresses=%d newcomers=%ld admitted=%ld refused_full=%ld refused_otherwise=%ld lost=%ld "
              "errors=%ld capacity_at_s=%.1f",
              running, addresses, newcomers, admitted, refused_with_line, refused_otherwise, lost, loop.errors,
              first_refusal > 0 ? (first_refusal - t0) / 1000 : -1.0);
  figures("before", before);
  figures("at", at_capacity);
  figures("past", past);
  std::printf("\n");
  if (!odd_lost.empty()) std::fprintf(stderr, "relay_crowd: the first request lost: %s\n", odd_lost.c_str());
  if (!odd_refusal.empty()) std::fprintf(stderr, "relay_crowd: a refusal without the line: %s\n", odd_refusal.c_str());
  return 0;
}
