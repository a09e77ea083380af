#!/usr/bin/env bash
# A legitimate game's post+poll time while one address runs a slowloris against the relay at
# its connection limit, all on loopback, bounded in time (about a minute).
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/relay_slowloris.sh [SECONDS]     SECONDS per measured step, 15 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_slowloris.sh
#
# The relay runs with --max-connections 2000 and otherwise its defaults. The attacker, a
# process of its own at 127.0.0.2, tries to hold 2000 connections, each sending a request a
# byte a second, and opens a new one whenever one is closed. The game, at 127.0.0.3, posts a
# message and polls it as the other player every 200 ms; a request that gets no reply is
# repeated 300 ms later, as the game does. Three steps: no attack; the attack with the
# per-address limits (the defaults); the attack with --max-connections-per-address 0 (every
# connection open to one address). Each step also gives the relay's peak resident memory.
# Every process started here is stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-15}" <<'PY'
import os, resource, select, socket, statistics, sys, tempfile, time, multiprocessing
from benchlib import Processes, memory_kb, stop

SECONDS = max(3.0, float(sys.argv[1]))
RELAY = os.path.join(os.environ["ZOKDORV_BUILD"], "relay/zokdorv-relay")
ATTACKER, GAME = "127.0.0.2", "127.0.0.3"
HOLD = 2000
if not os.access(RELAY, os.X_OK):
    sys.exit(f"missing {RELAY}: build first (bash scripts/build.sh)")
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
work = tempfile.mkdtemp(prefix="zokdorv-slowloris-")

def start_relay(extra):
    return Processes().start_relay(RELAY, ["--log-level", "warn", "--max-connections", "2000",
                                           "--store", os.path.join(work, f"relay{time.monotonic_ns()}.sqlite")] + extra)

def attack(port, seconds, counts):
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    held, end, opened = {}, time.monotonic() + seconds, 0
    poller = select.poll()
    next_byte = time.monotonic() + 1
    def drop(fd):
        poller.unregister(fd)
        held.pop(fd).close()
    while time.monotonic() < end and opened < 2000000:
        while len(held) < HOLD and time.monotonic() < end:
            s = socket.socket()
            s.setblocking(False)
            s.bind((ATTACKER, 0))
            try:
                s.connect(("127.0.0.1", port))
            except BlockingIOError:
                pass
            except OSError:
                s.close()
                break
            held[s.fileno()] = s
            poller.register(s.fileno(), select.POLLIN)
            opened += 1
        for fd, _ in poller.poll(50):  # closed by the relay (refused or timed out): open another
            drop(fd)
        if time.monotonic() >= next_byte:
            next_byte += 1
            for fd, s in list(held.items()):
                try:
                    s.send(b"G")
                except OSError:
                    drop(fd)
    counts.value = opened
    for s in held.values():
        s.close()

def request(port, query):
    """One request as the game sends it, repeated 300 ms after a failure; the reply's lines."""
    give_up = time.monotonic() + 120
    while time.monotonic() < give_up:
        try:
            with socket.create_connection(("127.0.0.1", port), 10, (GAME, 0)) as s:
                s.sendall(f"GET /relay{query} HTTP/1.0\r\nHost: h\r\nConnection: close\r\n\r\n\r\n".encode())
                data = b""
                while True:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    data += chunk
            if b" 200 OK" in data.split(b"\r\n", 1)[0] and data.endswith(b"|"):
                return data.split(b"DRVGS5P", 1)[1][:-1].decode("latin-1").split("@\n")
        except OSError:
            pass
        time.sleep(0.3)
    sys.exit(f"no reply to {query.split('&')[0]} within 120 s")

def key(lines, k):
    for line in lines:
        if k in line:
            return line.split(k, 1)[1]
    return ""

def play(port, seconds):
    a = request(port, "?action=create_for_friend&nump=2")
    game, code_a = key(a, ":sysgameID")[:7], key(a, ":sysgamecode")
    b = request(port, "?action=join_with_friend&game_id=" + game)
    code_b = key(b, ":sysgamecode")
    times, n, end = [], 0, time.monotonic() + seconds
    while time.monotonic() < end:
        n += 1
        t = time.monotonic()
        request(port, f"?put_move=1_{n}&game_code={game}_{code_a}&comnd=move%20{n}")
        got = request(port, f"?get_move=1_2_{n}&game_code={game}_{code_b}")
        times.append((time.monotonic() - t) * 1000)
        if key(got, f":sys69get{n}:sysNAR") != f"move {n}":
            sys.exit(f"message {n} not delivered: {got}")
        time.sleep(0.2)
    return times

def step(name, extra, with_attack):
    relay, port = start_relay(extra)
    try:
        counts = multiprocessing.Value("l", 0)
        attacker = None
        if with_attack:
            attacker = multiprocessing.Process(target=attack, args=(port, SECONDS + 8, counts))
            attacker.start()
            time.sleep(5)  # let it reach the limit
        times = play(port, SECONDS)
        resident = memory_kb(relay.pid, "VmHWM") / 1024
        if attacker:
            attacker.join(30)
        times.sort()
        print(f"{name}: post+poll median {statistics.median(times):.1f} ms, 90th {times[int(len(times) * 0.9)]:.1f} ms, "
              f"slowest {times[-1]:.1f} ms ({len(times)} rounds"
              + (f"; the attacker opened {counts.value} connections" if with_attack else "")
              + f"; relay peak resident {resident:.1f} MB)", flush=True)
    finally:
        stop(relay, 10)

print(f"slowloris benchmark: {SECONDS:.0f} s per step, load average at start {os.getloadavg()[0]:.1f}", flush=True)
step("no attack", [], False)
step("slowloris, per-address limits (defaults)", [], True)
step("slowloris, --max-connections-per-address 0", ["--max-connections-per-address", "0"], True)
PY
