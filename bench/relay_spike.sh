#!/usr/bin/env bash
# Whether memory and disk come back after a spike, all on loopback, bounded in count and time
# (about three minutes with the default budget):
#
# 1. An idle relay: its resident memory and store files two seconds after its start.
# 2. A spike: messages of 150 characters nobody reads, posted by 32 games at once until the
#    memory budget (--max-memory MB, 128 unless given) is full but 4 MiB, then 2,000 private
#    games; resident memory and store files at the peak.
# 3. Everything expires (--idle-expiry 20): resident memory and store files once the games are
#    gone and the store has given its free pages back, beside the idle relay's.
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/relay_spike.sh [MB]
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_spike.sh
# The load comes from one address, so the relay's per-address limits are off. Every process
# started here is stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-128}" <<'PY'
import os, re, shutil, socket, subprocess, sys, tempfile, time
from benchlib import NO_PER_ADDRESS_LIMITS, Processes, memory_kb

BUILD = os.environ["ZOKDORV_BUILD"]
RELAY = os.path.join(BUILD, "relay/zokdorv-relay")
LOAD = os.path.join(BUILD, "bench/relay_load")
for program in (RELAY, LOAD):
    if not os.access(program, os.X_OK):
        sys.exit(f"missing {program}: build first (bash scripts/build.sh)")
BUDGET_MB = int(sys.argv[1])
EXPIRY_S = 20
work = tempfile.mkdtemp(prefix="zokdorv-spike-")
children = Processes()

def start(name, *args):
    store = os.path.join(work, name + ".sqlite")
    proc, port = children.start_relay(RELAY, ["--log-level", "warn", "--store", store] + NO_PER_ADDRESS_LIMITS + list(args),
                                      cwd=work)
    return proc, port, store

def files_mb(store):
    return sum(os.path.getsize(store + s) for s in ("", "-wal", "-shm") if os.path.exists(store + s)) / 2**20

def rss_mb(proc, key="VmRSS"):
    return memory_kb(proc.pid, key) / 1024

def request(port, query):
    with socket.create_connection(("127.0.0.1", port), 10) as s:
        s.sendall(f"GET {query} HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n\r\n".encode())
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    return data.decode("latin-1")

def gauge(port, name):
    m = re.search(rf"\n{name} (\d+)", request(port, "/metrics"))
    return int(m.group(1)) if m else -1

try:
    print(f"spike benchmark: --max-memory {BUDGET_MB}, load average at start {os.getloadavg()[0]:.1f}", flush=True)
    proc, port, store = start("idle")
    time.sleep(2)
    idle_rss, idle_files = rss_mb(proc), files_mb(store)
    print(f"idle relay: resident {idle_rss:.1f} MB, store files {idle_files:.2f} MB", flush=True)
    children.stop_all(10)

    proc, port, store = start("spike", "--idle-expiry", str(EXPIRY_S), "--max-messages", "32767",
                              "--max-memory", str(BUDGET_MB))
    t0 = time.monotonic()
    posts = (BUDGET_MB - 4) * 2**20 // 278  # a message of 150 characters counts 278 bytes
    subprocess.run([LOAD, "rps", "--port", str(port), "--target", "put", "--concurrency", "32", "--pad", "138",
                    "--seconds", "600", "--max-requests", str(posts)], capture_output=True, text=True, timeout=700)
    for _ in range(2000):
        request(port, "/relay?action=create_for_friend&nump=2")
    games, held, used = gauge(port, "zokdorv_relay_games"), gauge(port, "zokdorv_relay_messages_held"), gauge(port, "zokdorv_relay_memory_bytes")
    peak_rss, peak_files = rss_mb(proc), files_mb(store)
    print(f"spike: {games} games, {held} messages held, {used / 2**20:.1f} MB counted after {time.monotonic() - t0:.0f} s; "
          f"resident {peak_rss:.1f} MB, store files {peak_files:.1f} MB", flush=True)
    last = time.monotonic()
    while gauge(port, "zokdorv_relay_games") > 0 and time.monotonic() - last < EXPIRY_S + 120:
        time.sleep(0.5)
    gone = time.monotonic() - last
    settled = time.monotonic()
    while files_mb(store) > idle_files + 1 and time.monotonic() - settled < 120:
        time.sleep(0.5)
    time.sleep(2)
    after_rss, after_files = rss_mb(proc), files_mb(store)
    print(f"after the expiry (games gone {gone:.0f} s after the last post, files settled {time.monotonic() - settled:.0f} s later): "
          f"{gauge(port, 'zokdorv_relay_games')} games; resident {after_rss:.1f} MB (peak VmHWM {rss_mb(proc, 'VmHWM'):.1f}), "
          f"store files {after_files:.2f} MB; beside the idle relay: {after_rss - idle_rss:+.1f} MB resident, "
          f"{after_files - idle_files:+.2f} MB files", flush=True)
finally:
    children.stop_all(10)
    shutil.rmtree(work, ignore_errors=True)
PY
