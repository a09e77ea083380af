// zokdorv-relay: the Game Server relay of Zok Dorv: the directory file, sessions, posts and polls.
#include "backend.hpp"
#include "log.hpp"
#include "option_checks.hpp"
#include "server.hpp"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <algorithm>
#include <chrono>

#ifndef ZOKDORV_RELAY_VERSION
// Without a version from the build, --version and the start-up log line show "0".
#define ZOKDORV_RELAY_VERSION "0"
#endif

namespace {

// Printed to standard output by --help, after which the process exits with 0.
const char* const kUsage = R"(Usage: zokdorv-relay [options]

The Game Server relay of Zok Dorv: serves the directory file /GS/DRV5_GameServer_57.txt and
the game's session, post and poll requests.

Options:
  --port N               TCP port to listen on (default 8080; 0 picks a free port)
  --listen ADDR          address to listen on (default 127.0.0.1; 0.0.0.0 for all)
  --public-host H[:P]    host and port the directory file names (default: the listen
                         address and port); the port defaults to the one listened on
  --store FILE           SQLite file holding the games (default zokdorv-relay.sqlite in
                         the current folder)
  --redis URL            keep the games in Redis instead (redis://host:port[/db]), so that
                         several relays can serve the same players
  --threads N            event-loop threads (default: one per processor); with --redis,
                         Redis is called on four threads per processor besides
  --hold-ms MS           longest wait of a poll for a message (default 2500)
  --poll-step N          watchdog period sent to the game, in half-seconds, 3 to 9 (default 9)
  --max-games N          games held at once (default 6000)
  --max-messages N       messages one player may post in one game (default 5000)
  --idle-expiry S        seconds after which a game nobody uses is removed (default 3600)
  --quiet-expiry S       seconds after which a game nobody polls is removed when it holds no
                         message in flight or is finished (default 300)
  --player-timeout S     seconds without a poll after which a player has left: the others
                         get his quit message and the game ends (default 60)
  --max-memory MB        memory the games may take, in MiB: messages not yet received by
                         every other player, seats and games (default 512); beyond it new
                         games and posts are refused until players have read what is held
  --request-timeout-ms MS  time a request has to arrive whole (default 5000)
  --max-connections N    requests held at once, games' and newcomers' (default 64000, at most
                         the open-file limit less 768); a session is admitted only while the
                         seats of every admitted game fit, each seat holding a poll for every
                         other player and a post (a game of three 9, of five 25)
  --newcomer-connections N  of those, kept for requests that are no seat of an admitted game
                         (default a sixteenth of --max-connections)
  --new-games-per-minute N  games opened a minute, in bursts of --new-games-burst (default 45)
  --new-games-burst N    (default 120)
  --metrics-listen A     /metrics on its own listener, host:port, or "off"; by default it is
                         served on the main port to loopback peers only
Each client address (an IPv4 address, an IPv6 /64) gets a fair share, an IPv6 /56 twice and
a /48 or an IPv4 /24 four times as much; 0 turns a limit off:
  --max-connections-per-address N  open connections (default 1024)
  --max-games-per-address N        private games it created that are live (default 100)
  --max-matching-per-address N     live seats from automatic matching (default 200)
  --requests-per-address N         requests a second, in bursts of two seconds' worth
                                   (default 500)
  --join-refusals-per-address N    joins refused for an unknown, full or finished GameID
                                   a minute (default 30)
  --trusted-proxy ADDR   a reverse proxy whose X-Forwarded-For names the client (its last
                         address); may be given more than once
  --path PATH            path of the relay requests (default /relay)
  --method GET|POST      how the directory file tells the game to send requests (default GET)
  --closure-notice TEXT  directory file: tell the game the Game Server is closed, with TEXT
                         (UTF-8; the game shows it in Windows-1250)
  --expiry-year YEAR     directory file: the first year in which the game finds it closed
  --log-level LEVEL      debug, info (one line per request, without message texts and
                         GameIDs), warn, error or off (default info)
  --help                 show this help
  --version              show the version

Endpoints: /GS/DRV5_GameServer_57.txt, the relay path, /health, /metrics (Prometheus text).
)";

// Accepts only a whole decimal integer in [min, max]. errno is cleared first because strtol sets
// it only on overflow, and *end must be the terminator, so "", "12x" and "99999999999" all fail.
// Leading spaces are skipped by strtol, and out is left unchanged on failure.
bool take_int(const std::string& value, int min, int max, int& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno != 0 || v < min || v > max) return false;
  out = int(v);
  return true;
}

// Raises the soft open-file limit to the hard limit; a failure leaves the limit as it was and is
// not reported, and the connection limit below is fitted to whatever limit results.
void raise_file_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

// Parses the options, checks them against each other, opens the store, then binds and runs the
// server until SIGTERM or SIGINT. Bad options exit with 2; a store or listener that fails exits
// with 1.
int main(int argc, char** argv) {
  // Lines still queued at exit get a moment to reach standard error, never longer: it may be
  // a pipe nobody reads.
  std::atexit([] { relay::log_flush(std::chrono::seconds(2)); });
  relay::Config config;
  relay::Limits limits;
  limits.max_games = 6000;  // what the default connections hold of games of three, with room
  // -1 means not given, so the default of a sixteenth is used below.
  int newcomers = -1;
  // Only decides whether lowering --max-connections to the file limit is reported.
  bool connections_given = false;
  std::string store = "zokdorv-relay.sqlite";
  std::string redis;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    // Takes the value from "--opt=value" or else from the next argument, and exits with 2 when
    // none is left. arg is cut at '=', but name below was taken before, so both spellings match.
    auto need = [&](const char* name) -> bool {
      std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        return true;
      }
      if (i + 1 >= argc) {
        std::fprintf(stderr, "zokdorv-relay: %s needs a value\n", name);
        std::exit(2);
      }
      value = argv[++i];
      return true;
    };
    // Exits the process with 2; the atexit flush still runs.
    auto bad = [&](const char* what) {
      std::fprintf(stderr, "zokdorv-relay: bad value for %s: %s\n", what, value.c_str());
      std::exit(2);
    };
    // The per-address limits accept 0, which turns that limit off.
    auto per_address = [&](const char* option, int& out) {
      need(option);
      if (!take_int(value, 0, 100000000, out)) bad(option);
    };
    std::string name = arg.substr(0, arg.find('='));
    if (name == "--help" || name == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (name == "--version") {
      std::printf("zokdorv-relay %s\n", ZOKDORV_RELAY_VERSION);
      return 0;
    } else if (name == "--port") {
      need("--port");
      if (!take_int(value, 0, 65535, config.port)) bad("--port");
    } else if (name == "--listen") {
      need("--listen");
      config.listen = value;
    } else if (name == "--public-host") {
      need("--public-host");
      // An empty host or one holding any of these characters exits with 2.
      if (value.empty() || value.find_first_of("$!{}#@|/ \r\n") != std::string::npos) bad("--public-host");
      config.public_host = value;
    } else if (name == "--store") {
      need("--store");
      store = value;
    } else if (name == "--redis") {
      need("--redis");
      redis = value;
    } else if (name == "--threads") {
      need("--threads");
      if (!take_int(value, 0, 256, config.threads)) bad("--threads");
    } else if (name == "--hold-ms") {
      need("--hold-ms");
      if (!take_int(value, 0, 60000, config.hold_ms)) bad("--hold-ms");
    } else if (name == "--poll-step") {
      need("--poll-step");
      if (!take_int(value, 3, 9, config.poll_step)) bad("--poll-step");
    } else if (name == "--max-games") {
      need("--max-games");
      if (!take_int(value, 1, 100000000, limits.max_games)) bad("--max-games");
    } else if (name == "--max-messages") {
      need("--max-messages");
      if (!take_int(value, 1, 32767, limits.max_messages)) bad("--max-messages");
    } else if (name == "--max-memory") {
      need("--max-memory");
      int mb = 0;
      if (!take_int(value, 1, 1 << 20, mb)) bad("--max-memory");
      // The cast comes before the shift because 1048576 MiB is 2^40 bytes, past int; the default
      // 512 gives 536870912 bytes.
      limits.max_memory = std::size_t(mb) << 20;
    } else if (name == "--idle-expiry") {
      need("--idle-expiry");
      if (!take_int(value, 1, 100000000, limits.idle_expiry_seconds)) bad("--idle-expiry");
    } else if (name == "--player-timeout") {
      need("--player-timeout");
      if (!take_int(value, 1, 86400, limits.player_timeout_seconds)) bad("--player-timeout");
    } else if (name == "--request-timeout-ms") {
      need("--request-timeout-ms");
      if (!take_int(value, 1, 600000, config.request_timeout_ms)) bad("--request-timeout-ms");
    } else if (name == "--max-connections") {
      need("--max-connections");
      if (!take_int(value, 1, 10000000, config.admission.max_connections)) bad("--max-connections");
      connections_given = true;
    } else if (name == "--newcomer-connections") {
      need("--newcomer-connections");
      if (!take_int(value, 1, 10000000, newcomers)) bad("--newcomer-connections");
    } else if (name == "--new-games-per-minute") {
      need("--new-games-per-minute");
      int n = 0;
      if (!take_int(value, 0, 100000000, n)) bad("--new-games-per-minute");
      config.admission.new_games_per_minute = n;
    } else if (name == "--new-games-burst") {
      need("--new-games-burst");
      if (!take_int(value, 1, 100000000, config.admission.new_games_burst)) bad("--new-games-burst");
    } else if (name == "--metrics-listen") {
      need("--metrics-listen");
      std::string host, port_text;
      // "off" is kept as is; anything else must split into a host and a port, and Server::bind
      // splits it again.
      if (value != "off" && !relay::split_host_port(value, host, port_text)) bad("--metrics-listen");
      config.metrics_listen = value;
    } else if (name == "--quiet-expiry") {
      need("--quiet-expiry");
      if (!take_int(value, 1, 100000000, limits.quiet_expiry_seconds)) bad("--quiet-expiry");
    } else if (name == "--max-connections-per-address") {
      per_address("--max-connections-per-address", config.fair_share.connections);
    } else if (name == "--max-games-per-address") {
      per_address("--max-games-per-address", config.fair_share.games);
    } else if (name == "--max-matching-per-address") {
      per_address("--max-matching-per-address", config.fair_share.matching);
    } else if (name == "--requests-per-address") {
      per_address("--requests-per-address", config.fair_share.requests_per_second);
    } else if (name == "--join-refusals-per-address") {
      per_address("--join-refusals-per-address", config.fair_share.join_refusals_per_minute);
    } else if (name == "--trusted-proxy") {
      need("--trusted-proxy");
      boost::system::error_code ec;
      // Each --trusted-proxy adds one address; one that Asio cannot parse exits with 2.
      config.trusted_proxies.push_back(boost::asio::ip::make_address(value, ec));
      if (ec) bad("--trusted-proxy");
    } else if (name == "--path") {
      need("--path");
      if (value.empty() || value[0] != '/' || value.find_first_of("?!$#{}@| \r\n") != std::string::npos) bad("--path");
      config.relay_path = value;
    } else if (name == "--method") {
      need("--method");
      if (value == "GET") config.method_letter = 'G';
      else if (value == "POST") config.method_letter = 'P';
      else bad("--method");
    } else if (name == "--closure-notice") {
      need("--closure-notice");
      std::string error;
      // The converter gives its own error text, which is printed as is before exiting with 2.
      if (!relay::closure_notice_for_game(value, config.closure_notice, error)) {
        std::fprintf(stderr, "zokdorv-relay: %s\n", error.c_str());
        return 2;
      }
    } else if (name == "--expiry-year") {
      need("--expiry-year");
      if (!take_int(value, 1, 9999, config.expiry_year)) bad("--expiry-year");
    } else if (name == "--log-level") {
      need("--log-level");
      relay::LogLevel level;
      if (!relay::parse_log_level(value, level)) bad("--log-level");
      // Takes effect at once, so lines logged later in start-up already follow it.
      relay::g_log_level = int(level);
    } else {
      // arg is still whole here, "--x=v" included, since need was not called; any unknown option
      // stops start-up.
      std::fprintf(stderr, "zokdorv-relay: unknown option %s (see --help)\n", arg.c_str());
      return 2;
    }
  }

  // Checked only after every option is read, since the two options may come in either order.
  if (std::string error; !relay::hold_fits_watchdog(config.hold_ms, config.poll_step, error)) {
    std::fprintf(stderr, "zokdorv-relay: %s\n", error.c_str());
    return 2;
  }
  // A playing game polls at least once per hold plus its 300 ms timer, and a socket that stalls
  // is restarted within two watchdog periods: a shorter timeout would give up live players.
  if (limits.player_timeout_seconds * 1000 <= config.hold_ms + 2 * config.poll_step * 500) {
    // E.g. --hold-ms 2500 and --poll-step 9 give 2500 + 2 * 9 * 500 = 11500 ms, so a 60 s timeout
    // passes and an 11 s one is refused.
    std::fprintf(stderr, "zokdorv-relay: --player-timeout %d s must be longer than --hold-ms %d plus two watchdog periods of --poll-step %d (%d ms)\n",
                 limits.player_timeout_seconds, config.hold_ms, config.poll_step, config.hold_ms + 2 * config.poll_step * 500);
    return 2;
  }
  // The per-address accounting gets the same idle expiry as the games.
  config.fair_share.idle_expiry_seconds = limits.idle_expiry_seconds;
  // A quiet expiry longer than the idle one is cut down to it.
  limits.quiet_expiry_seconds = std::min(limits.quiet_expiry_seconds, limits.idle_expiry_seconds);
  // Sweeps run often enough for the shortest timeout: expiries of 3600 and 300 and a player
  // timeout of 60 give min(30, 1800, 150, 6) = 6 s, and never less than 1 s.
  config.sweep_seconds = std::max(1, std::min({30, limits.idle_expiry_seconds / 2, limits.quiet_expiry_seconds / 2,
                                                limits.player_timeout_seconds / 10}));
  // Done before the fit below reads the limit back.
  raise_file_limit();
  // Every connection held is a file: promise no more than the process may open, leaving room
  // for the store, the listeners and the refusals' brief reads.
  {
    auto& a = config.admission;
    rlimit files{};
    // An unlimited file limit leaves max_connections as set.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
      // E.g. a limit of 1024 leaves 768 less answer_connections, and the result is never taken
      // below 16.
      long fit = long(files.rlim_cur) - a.answer_connections - 256;
      if (fit < a.max_connections) {
        if (connections_given)
          std::fprintf(stderr, "zokdorv-relay: --max-connections %d lowered to %ld to fit the open-file limit %ld\n",
                     a.max_connections, std::max(fit, 16L), long(files.rlim_cur));
        a.max_connections = int(std::max(fit, 16L));
      }
    }
    // A given newcomer count is capped at max_connections; otherwise it is a sixteenth, at least
    // 1, so 64000 gives 4000.
    a.newcomer_connections = newcomers > 0 ? std::min(newcomers, a.max_connections) : std::max(1, a.max_connections / 16);
  }
  // SIGTERM and SIGINT end the relay through the signal thread below; SIGPIPE is never wanted.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // Blocked before the backend and server threads start, so those threads inherit the mask and the
  // two signals are left to sigwait in the signal thread.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::unique_ptr<relay::Backend> backend;
  try {
    if (!redis.empty()) {
      std::string error;
      backend = relay::make_redis_backend(limits, redis, error);
      // A null backend comes with an error text, and start-up ends with 1.
      if (!backend) {
        std::fprintf(stderr, "zokdorv-relay: %s\n", error.c_str());
        return 1;
      }
    } else {
      backend = relay::make_sqlite_backend(limits, store);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zokdorv-relay: %s\n", e.what());
    return 1;
  }

  // Redis calls wait for a round trip (or for a Redis that hangs): they run on threads of their
  // own, so that the event loops, /health among them, never wait for Redis.
  if (!redis.empty()) config.backend_threads = std::max(4, 4 * int(std::max(1u, std::thread::hardware_concurrency())));
  // Built only now because ServerState sizes its backend calls from config.backend_threads in its
  // constructor; e.g. 8 processors give 32 Redis threads.
  relay::Server server(config, *backend);
  // Both callbacks capture server by reference and are set before start_notifications, so the
  // first notification already finds them; they may run on any thread, as wake and forget_games
  // allow.
  backend->on_message = [&server](const std::string& game, int player) { server.wake(game, player); };
  backend->on_removed = [&server](const std::vector<std::string>& games) { server.forget_games(games); };
  backend->start_notifications();
  int port = 0;
  try {
    // bind fills in public_host and, for --port 0, returns the port the kernel chose; the error
    // text names the requested port.
    port = server.bind();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zokdorv-relay: cannot listen on %s port %d: %s\n", config.listen.c_str(), config.port, e.what());
    return 1;
  }
  // What start-up reported (a damaged store) is out before the relay says it listens.
  relay::log_flush(std::chrono::seconds(1));
  // IPv6 addresses are bracketed, so "::" shows as "[::]:8080".
  std::string shown = config.listen.find(':') != std::string::npos ? "[" + config.listen + "]" : config.listen;
  std::printf("zokdorv-relay listening on %s:%d\n", shown.c_str(), port);
  // Flushed at once, so a reader of standard output sees the port without waiting for the buffer.
  std::fflush(stdout);
  // The version is spliced into the literal at compile time; the line names the SQLite file or the
  // Redis URL in use.
  relay::log_line(relay::LogLevel::Info, "zokdorv-relay " ZOKDORV_RELAY_VERSION " on port " + std::to_string(port) +
                                             (redis.empty() ? ", store " + store : ", redis " + redis));

  // Waits for SIGTERM or SIGINT, blocked in the threads started after the mask, then stops the
  // event loops so that run() returns.
  std::thread signal_thread([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    relay::log_line(relay::LogLevel::Info, std::string("stopping on ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT"));
    server.stop();
  });
  // Blocks on the main thread until every event loop has stopped.
  server.run();
  // The signal thread is done unless run() ended on its own; then nothing more waits for it.
  if (signal_thread.joinable()) {
    // sigwait in the signal thread takes this blocked SIGTERM and returns, so the join cannot wait
    // forever.
    pthread_kill(signal_thread.native_handle(), SIGTERM);
    signal_thread.join();
  }
  // The backend goes while server still exists, so a notification that comes during its teardown
  // still reaches a live server through the callbacks.
  backend.reset();
  return 0;
}
