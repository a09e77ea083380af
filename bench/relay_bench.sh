#!/usr/bin/env bash
# The relay's figures: throughput against nginx, delivery latency and memory under 1,000 games,
# on one relay (SQLite) and on two relays sharing Redis; all on loopback, bounded in time.
#
# How to run (after `bash scripts/build.sh`; needs nginx and redis-server:
# ZOKDORV_WITH_BENCH=1 bash scripts/setup.sh installs both), from anywhere:
#   bash bench/relay_bench.sh [SECONDS]     SECONDS per measured step, 4 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_bench.sh
#
# 1. Requests per second with a new connection per request, as the game makes them: put_move
#    and get_move to the relay (SQLite store), beside nginx serving a small static file, started
#    by this script on a free loopback port with its own temporary configuration (as many
#    worker processes as the relay has threads, access log off). The same load generator
#    (build/bench/relay_load) and connection pattern for all three; the three are measured in
#    turn, three rounds, and the median of each is compared. Goal: at least 70 % of nginx.
# 2. 1000 games of three players at once through one relay (SQLite), every message delivered
#    through a long poll: p50 and p99 delivery time (goal p99 under 50 ms) and the relay's
#    peak resident memory (VmHWM; goal under 100 MB). Three paces: the next player posts 100 ms
#    after the previous message reached both others (a quick table: the game posts its next
#    message as soon as the last is acknowledged and polls again as soon as a message came),
#    500 ms, and 2000 ms (people playing). Every player polls again at once after each reply,
#    empty or not, which is more than the game asks (it waits 300 ms after an empty one).
# 3. The same with two relays sharing one redis-server (started here on a free port, no
#    persistence; the relays with their default threads for Redis); each game's three
#    players are spread over both relays.
# ZOKDORV_RELAY_BEFORE=/path/to/an/earlier/zokdorv-relay adds that relay's put_move to step 1,
# measured in the same rounds (before and after a change); ZOKDORV_BENCH_ONLY_RPS=1 stops after
# step 1; ZOKDORV_BENCH_ROUNDS=N measures N rounds instead of 3. Every process started here is
# stopped at the end. Exit status 1 when a step failed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-4}" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile
from benchlib import NO_PER_ADDRESS_LIMITS, Processes, free_port, memory_kb, stop, wait_port

SECONDS = max(1.0, float(sys.argv[1]))
BUILD = os.environ["ZOKDORV_BUILD"]
RELAY = os.path.join(BUILD, "relay/zokdorv-relay")
LOAD = os.path.join(BUILD, "bench/relay_load")
NGINX = shutil.which("nginx") or "/usr/sbin/nginx"
REDIS = shutil.which("redis-server") or "/usr/bin/redis-server"
THREADS = os.cpu_count() or 1
CONCURRENCY = 32
ROUNDS = max(1, int(os.environ.get("ZOKDORV_BENCH_ROUNDS", "3")))
GAMES = 1000
GAME_SECONDS = 20
PACES = (100, 500, 2000)  # ms from a message's arrival at both others to the next player's message
BEFORE = os.environ.get("ZOKDORV_RELAY_BEFORE", "")
ONLY_RPS = os.environ.get("ZOKDORV_BENCH_ONLY_RPS") == "1"
if ONLY_RPS:
    PACES = ()
for program in (RELAY, LOAD, NGINX, REDIS):
    if not os.access(program, os.X_OK):
        sys.exit(f"missing {program}: build first (bash scripts/build.sh) and run scripts/setup.sh")

work = tempfile.mkdtemp(prefix="zokdorv-relaybench-")
os.chmod(work, 0o755)  # nginx workers run as an unprivileged user
children = Processes()  # every process started here
failed = False
STOP_GRACE_S = 10

def start_relay(args, name):
    return children.start_relay(RELAY, ["--log-level", "warn", "--max-messages", "32767", "--max-games", "100000"]
                                + NO_PER_ADDRESS_LIMITS + args,
                                stderr=open(os.path.join(work, name + ".log"), "w"), cwd=work)

def load(args):
    global failed
    out = subprocess.run([LOAD] + [str(a) for a in args], capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        failed = True
        print(f"  load generator failed ({out.returncode}): {out.stdout.strip()} {out.stderr.strip()[-400:]}")
    line = out.stdout.strip().splitlines()[-1] if out.stdout.strip() else ""
    return dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)

try:
    print(f"relay benchmark: {THREADS} thread(s) / nginx worker(s), {CONCURRENCY} connections in flight, "
          f"{ROUNDS} rounds of {SECONDS:.0f} s; machine load average at start {os.getloadavg()[0]:.1f}")
    # nginx with a configuration of its own.
    ngx = os.path.join(work, "nginx")
    os.makedirs(os.path.join(ngx, "html"))
    os.makedirs(os.path.join(ngx, "tmp"))
    with open(os.path.join(ngx, "html", "small.txt"), "w") as f:
        f.write("DRVGS5P:sys69get1:sysNARIvo:hello@\n|")  # the size of a relay reply's body
    nginx_port = free_port()
    with open(os.path.join(ngx, "nginx.conf"), "w") as f:
        f.write(f"""worker_processes {THREADS};
daemon off;
pid {ngx}/nginx.pid;
error_log {ngx}/error.log warn;
events {{ worker_connections 16384; }}
http {{
  access_log off;
  client_body_temp_path {ngx}/tmp; proxy_temp_path {ngx}/tmp; fastcgi_temp_path {ngx}/tmp;
  uwsgi_temp_path {ngx}/tmp; scgi_temp_path {ngx}/tmp;
  server {{ listen 127.0.0.1:{nginx_port} reuseport; root {ngx}/html; }}
}}
""")
    nginx = children.start([NGINX, "-c", os.path.join(ngx, "nginx.conf"), "-p", ngx],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_port(nginx_port, nginx, "nginx")

    names = ("nginx", "get", "put") + (("put_before",) if BEFORE else ())
    results = {name: [] for name in names}
    lat = {name: [] for name in names}
    for r in range(ROUNDS):
        # A fresh relay and store each round: the posts' seats are held (and counted against the
        # relay's capacity) until they expire, and no round should measure the one before.
        relay, relay_port = start_relay(["--threads", str(THREADS), "--store", os.path.join(work, f"rps-{r}.sqlite")], f"rps-{r}")
        if BEFORE:
            before, before_port = children.start_relay(BEFORE, ["--log-level", "warn", "--max-messages", "32767", "--max-games", "100000"]
                                                       + NO_PER_ADDRESS_LIMITS + ["--threads", str(THREADS), "--store", os.path.join(work, f"before-{r}.sqlite")],
                                                       cwd=work)
        for name in names:
            if name == "nginx":
                res = load(["rps", "--port", nginx_port, "--target", "static", "--path", "/small.txt",
                            "--seconds", SECONDS, "--concurrency", CONCURRENCY])
            elif name == "put_before":
                res = load(["rps", "--port", before_port, "--target", "put", "--seconds", SECONDS,
                            "--concurrency", CONCURRENCY])
            else:
                res = load(["rps", "--port", relay_port, "--target", name, "--seconds", SECONDS,
                            "--concurrency", CONCURRENCY])
            results[name].append(float(res.get("rps", 0)))
            lat[name].append(float(res.get("p99_ms", 0)))
            print(f"  round {r + 1} {name:5s}: {float(res.get('rps', 0)):8.0f} requests/s  p50 {res.get('p50_ms')} ms  "
                  f"p99 {res.get('p99_ms')} ms  failed {res.get('failed')}")
        stop(relay, STOP_GRACE_S)
        if BEFORE:
            stop(before, STOP_GRACE_S)
    stop(nginx, STOP_GRACE_S)
    med = {k: statistics.median(v) for k, v in results.items()}

    # 1000 games of three through one relay on SQLite, at each pace.
    game_results = []  # (label, pace, result, peak MB of the relay(s))
    for pace in PACES:
        relay, port = start_relay(["--threads", str(THREADS), "--store", os.path.join(work, f"games-{pace}.sqlite")], f"games-{pace}")
        print(f"  {GAMES} games of three, one relay (SQLite), next message {pace} ms after the last arrived, {GAME_SECONDS} s ...")
        g = load(["games", "--ports", port, "--games", GAMES, "--seconds", GAME_SECONDS, "--think-ms", pace])
        game_results.append(("one relay (SQLite)", pace, g, memory_kb(relay.pid) / 1024))
        stop(relay, STOP_GRACE_S)
        print(f"  -> {g}")

    redis_mem = 0.0
    if PACES:
        # The same with two relays on one Redis.
        redis_port = free_port()
        redis = children.start([REDIS, "--port", str(redis_port), "--bind", "127.0.0.1", "--save", "",
                                "--appendonly", "no", "--dir", work], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        wait_port(redis_port, redis, "redis-server")
        url = f"redis://127.0.0.1:{redis_port}"
        for pace in PACES:
            subprocess.run([shutil.which("redis-cli") or "redis-cli", "-p", str(redis_port), "FLUSHALL"], capture_output=True)
            ra, pa = start_relay(["--redis", url], f"redis-a-{pace}")
            rb, pb = start_relay(["--redis", url], f"redis-b-{pace}")
            print(f"  {GAMES} games of three, two relays on one Redis, next message {pace} ms after the last arrived, {GAME_SECONDS} s ...")
            g = load(["games", "--ports", f"{pa},{pb}", "--games", GAMES, "--seconds", GAME_SECONDS, "--think-ms", pace])
            game_results.append(("two relays on Redis", pace, g, max(memory_kb(ra.pid), memory_kb(rb.pid)) / 1024))
            stop(ra, STOP_GRACE_S)
            stop(rb, STOP_GRACE_S)
            print(f"  -> {g}")
        redis_mem = memory_kb(redis.pid) / 1024

    def verdict(ok):
        return "met" if ok else "NOT met"
    print()
    print(f"{'figure':60s} {'measured':>11s}   {'goal':10s} verdict")
    for name, label in (("put", "put_move"), ("get", "get_move")) + ((("put_before", "put_move, relay before"),) if BEFORE else ()):
        pct = 100 * med[name] / med["nginx"] if med["nginx"] else 0
        print(f"{label + f' requests/s, new connection each (median of {ROUNDS})':60s} {med[name]:8.0f}/s   {'>= 70 % of nginx':10s} {pct:.0f} % of nginx: {verdict(pct >= 70)}")
    print(f"{f'nginx, small static file, same pattern (median of {ROUNDS})':60s} {med['nginx']:8.0f}/s")
    for label, pace, g, mem in game_results:
        head = f"1000 games, {label}, {pace} ms pace"
        p50, p99 = float(g.get("p50_ms", 0)), float(g.get("p99_ms", 0))
        print(f"{head + ': delivery p50':60s} {p50:8.2f} ms")
        print(f"{head + ': delivery p99':60s} {p99:8.2f} ms   < 50 ms    {verdict(p99 < 50 and int(g.get('messages', 0)) > 0)}")
        print(f"{head + ': relay peak memory':60s} {mem:8.1f} MB   < 100 MB   {verdict(mem < 100)}")
        print(f"{head + ': messages delivered':60s} {g.get('messages')} (polls {g.get('polls')}, failed {g.get('failed')})")
    if PACES:
        print(f"{'redis-server peak memory':60s} {redis_mem:8.1f} MB")
    print(f"machine load average at the end: {os.getloadavg()[0]:.1f} (other work on the machine shares its processors)")
finally:
    children.stop_all(STOP_GRACE_S)
    shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if failed else 0)
PY
