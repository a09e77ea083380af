#!/usr/bin/env bash
# How the relay answers while its Redis hangs, on loopback, bounded in time.
#
#   bash bench/relay_redis_outage.sh [SECONDS]   SECONDS of outage, 5 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_redis_outage.sh
#
# Starts a redis-server and one relay on free loopback ports, plays 16 games' worth of posts
# and polls (each client again 300 ms after its answer), stops Redis with SIGSTOP (a hung
# server: the kernel still accepts its connections), and measures /health from a separate
# client: its time before, during and after the outage, how long the relay took to say 503 and,
# after SIGCONT, to say 200 again, and how many error lines the relay logged meanwhile.
# Every process started here is stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-5}" <<'PY'
import os, shutil, signal, socket, statistics, subprocess, sys, tempfile, threading, time
from benchlib import free_port

OUTAGE = max(1.0, float(sys.argv[1]))
RELAY = os.environ.get("ZOKDORV_RELAY") or os.path.join(os.environ["ZOKDORV_BUILD"], "relay/zokdorv-relay")
REDIS = shutil.which("redis-server") or "/usr/bin/redis-server"
CLIENTS = 16

def exchange(port, data, timeout=10.0):
    start = time.monotonic()
    out = b""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(data)
            while True:
                chunk = s.recv(4096)
                if not chunk:
                    break
                out += chunk
    except OSError:
        pass
    return out, (time.monotonic() - start) * 1000

def relay_get(port, query):
    return exchange(port, f"GET /relay{query} HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n\r\n".encode())[0].decode("latin-1")

def health(port):
    reply, ms = exchange(port, b"GET /health HTTP/1.0\r\n\r\n")
    return reply.split(b"\r\n", 1)[0].decode("latin-1"), ms

def value(reply, key):
    at = reply.find(key)
    return reply[at + len(key):].split("@", 1)[0] if at >= 0 else ""

work = tempfile.mkdtemp(prefix="zokdorv-outage-")
redis_port = free_port()
redis = subprocess.Popen([REDIS, "--port", str(redis_port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no",
                          "--dir", work], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
log = open(os.path.join(work, "relay.log"), "w+")
relay = None
try:
    for _ in range(100):
        if exchange(redis_port, b"PING\r\n", 0.2)[0].startswith(b"+PONG"):
            break
        time.sleep(0.05)
    relay = subprocess.Popen([RELAY, "--port", "0", "--redis", f"redis://127.0.0.1:{redis_port}", "--hold-ms", "300",
                              "--log-level", "warn"], stdout=subprocess.PIPE, stderr=log, text=True)
    port = int(relay.stdout.readline().rsplit(":", 1)[1])
    created = relay_get(port, "?action=create_for_friend&nump=2")
    game = value(created, ":sysgameID")[:7]
    one = value(created, ":sysgamecode")[:33]
    two = value(relay_get(port, f"?action=join_with_friend&game_id={game}"), ":sysgamecode")[:33]

    stop = threading.Event()
    answered = [0]
    def player(k):
        while not stop.is_set():
            if k % 2:
                relay_get(port, f"?put_move=1_{2 + k}&game_code={game}_{one}&comnd=m")
            else:
                relay_get(port, f"?get_move=1_2_1&game_code={game}_{two}")
            answered[0] += 1
            time.sleep(0.3)
    players = [threading.Thread(target=player, args=(k,)) for k in range(CLIENTS)]
    for t in players:
        t.start()

    def sample(seconds):
        times, statuses = [], []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            status, ms = health(port)
            times.append(ms)
            statuses.append(status)
            time.sleep(0.05)
        return times, statuses

    before, _ = sample(1.5)
    redis.send_signal(signal.SIGSTOP)
    stopped = time.monotonic()
    said_503 = None
    during, statuses = [], []
    while time.monotonic() - stopped < OUTAGE:
        status, ms = health(port)
        during.append(ms)
        statuses.append(status)
        if said_503 is None and " 503 " in status:
            said_503 = (time.monotonic() - stopped) * 1000
        time.sleep(0.05)
    directory_ms = exchange(port, b"GET /GS/DRV5_GameServer_57.txt HTTP/1.0\r\n\r\n")[1]
    redis.send_signal(signal.SIGCONT)
    resumed = time.monotonic()
    said_200 = None
    while time.monotonic() - resumed < 15:
        status, _ = health(port)
        if " 200 " in status:
            said_200 = (time.monotonic() - resumed) * 1000
            break
        time.sleep(0.02)
    after, _ = sample(1.5)
    stop.set()
    for t in players:
        t.join()
    acked = ":sys78put" in relay_get(port, f"?put_move=2_1&game_code={game}_{two}&comnd=back")
    relay.send_signal(signal.SIGTERM)
    relay.wait(timeout=10)
    log.seek(0)
    errors = sum(1 for line in log if " error " in line)

    def show(name, times):
        times = sorted(times)
        print(f"{name:40s} n={len(times):4d}  median {statistics.median(times):7.1f} ms  "
              f"p99 {times[min(len(times) - 1, int(len(times) * 0.99))]:7.1f} ms  max {times[-1]:7.1f} ms")
    show("/health, Redis answering", before)
    show(f"/health, Redis stopped {OUTAGE:.0f} s", during)
    show("/health, after SIGCONT", after)
    print(f"{'/health said 503 after':40s} {said_503 if said_503 is not None else float('nan'):.0f} ms "
          f"({sum(' 503 ' in s for s in statuses)} of {len(statuses)} answers during the outage were 503)")
    print(f"{'directory file during the outage':40s} {directory_ms:.1f} ms")
    print(f"{'/health said 200 after SIGCONT':40s} {said_200 if said_200 is not None else float('nan'):.0f} ms")
    print(f"{'game requests answered meanwhile':40s} {answered[0]} ({CLIENTS} clients)")
    print(f"{'error lines logged':40s} {errors}")
    print(f"{'a post after the outage acknowledged':40s} {'yes' if acked else 'NO'}")
    load = os.getloadavg()
    print(f"load average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}, {os.cpu_count()} processors")
finally:
    if relay and relay.poll() is None:
        relay.kill()
        relay.wait()
    redis.send_signal(signal.SIGCONT)
    redis.kill()
    redis.wait()
    shutil.rmtree(work, ignore_errors=True)
PY
