#!/usr/bin/env bash
# The relay's disk and memory figures, all on loopback, bounded in count and time (about one
# minute on 2 processors):
#
# 1. 3,000 messages of 100 characters (10 games of two, 300 each): the size of the store's
#    files (database, log, index) while the relay runs, when the other player reads each
#    message as it comes, and when nobody reads them. Goal: under 4 MB.
# 2. A flood of 80,000 messages of 100 characters (build/bench/relay_load): the store's files
#    and the relay's resident memory, read as they come (games of three) and never read.
# 3. The memory budget: posts of 150 characters that nobody reads until --max-memory 16 refuses
#    them; the relay's resident memory beside the budget.
# 4. Connections: 2,000 connections that each hold the largest unfinished request (4 KiB of
#    header, 2 KiB of body); the memory each takes, and so the worst case of --max-connections.
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/relay_store.sh
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_store.sh
# The load comes from one address, so the relay's per-address limits are off. Every process
# started here is stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - <<'PY'
import os, re, resource, shutil, socket, subprocess, sys, tempfile, time
from benchlib import NO_PER_ADDRESS_LIMITS, Processes, memory_kb, stop

BUILD = os.environ["ZOKDORV_BUILD"]
RELAY = os.path.join(BUILD, "relay/zokdorv-relay")
LOAD = os.path.join(BUILD, "bench/relay_load")
for program in (RELAY, LOAD):
    if not os.access(program, os.X_OK):
        sys.exit(f"missing {program}: build first (bash scripts/build.sh)")
work = tempfile.mkdtemp(prefix="zokdorv-relaystore-")
children = Processes()  # every process started here
STOP_GRACE_S = 10

def start_relay(name, *args):
    store = os.path.join(work, name + ".sqlite")
    proc, port = children.start_relay(RELAY, ["--log-level", "warn", "--store", store] + NO_PER_ADDRESS_LIMITS + list(args),
                                      stderr=open(os.path.join(work, name + ".log"), "w"), cwd=work)
    return proc, port, store

def memory_mb(proc, key):
    return memory_kb(proc.pid, key) / 1024

def files_mb(store):
    sizes = [os.path.getsize(store + s) if os.path.exists(store + s) else 0 for s in ("", "-wal", "-shm")]
    return sum(sizes) / 2**20, [s / 2**20 for s in sizes]

def request(port, query):
    with socket.create_connection(("127.0.0.1", port), 10) as s:
        s.sendall(f"GET /relay{query} HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n\r\n".encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data.decode("latin-1")
            data += chunk

def seat(reply):
    return (re.search(r":sysgameID(\w{7})", reply).group(1), re.search(r":sysplayer_number(\d)", reply).group(1),
            re.search(r":sysgamecode(\w{33})", reply).group(1))

def gauge(port, name):
    with socket.create_connection(("127.0.0.1", port), 10) as s:
        s.sendall(b"GET /metrics HTTP/1.0\r\n\r\n")
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    m = re.search(rf"\n{name} (\d+)", data.decode())
    return int(m.group(1)) if m else -1

def load(*args, timeout=300):
    out = subprocess.run([LOAD] + [str(a) for a in args], capture_output=True, text=True, timeout=timeout)
    line = out.stdout.strip().splitlines()[-1] if out.stdout.strip() else ""
    return dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)

rows = []
try:
    print(f"relay store benchmark; machine load average at start {os.getloadavg()[0]:.1f}")
    # 1. 3,000 messages of 100 characters.
    for read in (True, False):
        name = "read" if read else "unread"
        proc, port, store = start_relay("three-thousand-" + name, "--hold-ms", "200")
        games = []
        for g in range(10):
            a = seat(request(port, "?action=create_for_friend&nump=2"))
            b = seat(request(port, f"?action=join_with_friend&game_id={a[0]}"))
            games.append((a, b))
        largest = 0.0
        for n in range(1, 301):
            for g, (a, b) in enumerate(games):
                text = f"game {g} message {n} ".ljust(100, "x")
                reply = request(port, f"?put_move=1_{n}&game_code={a[0]}_{a[2]}&comnd={text.replace(' ', '%20')}")
                assert f":sys78put{n}@" in reply, reply
                if read and (n % 16 == 0 or n == 300):  # the other player reads, 16 at a time
                    request(port, f"?get_move=1_2_{(n - 1) // 16 * 16 + 1}&game_code={b[0]}_{b[2]}")
            largest = max(largest, files_mb(store)[0])
        if read:
            for a, b in games:
                request(port, f"?get_move=1_2_301&game_code={b[0]}_{b[2]}")  # all 300 arrived
        time.sleep(1.5)
        total, parts = files_mb(store)
        rows.append((f"3,000 messages of 100 characters, {'each read as it came' if read else 'none read'}: store files",
                     f"{total:.2f} MB (database {parts[0]:.2f}, log {parts[1]:.2f}, index {parts[2]:.2f}); "
                     f"largest while posting {largest:.2f} MB; messages held {gauge(port, 'zokdorv_relay_messages_held')}",
                     "< 4 MB", largest < 4))
        stop(proc, STOP_GRACE_S)

    # 2. 80,000 messages of 100 characters.
    proc, port, store = start_relay("flood-read", "--hold-ms", "2500")
    t0 = time.time()
    g = load("games", "--ports", port, "--games", 100, "--think-ms", 0, "--max-posts", 80000, "--seconds", 240, "--pad", 89)
    elapsed = time.time() - t0
    time.sleep(1.5)
    total, parts = files_mb(store)
    rows.append(("80,000 messages of 100 characters in 100 games of three, read as they came",
                 f"store files {total:.2f} MB (log {parts[1]:.2f}); relay resident {memory_mb(proc, 'VmRSS'):.1f} MB "
                 f"(peak {memory_mb(proc, 'VmHWM'):.1f}); messages held {gauge(port, 'zokdorv_relay_messages_held')}; "
                 f"{g.get('messages', '?')} measured deliveries, failed {g.get('failed', '?')}, {elapsed:.0f} s", "", True))
    stop(proc, STOP_GRACE_S)
    proc, port, store = start_relay("flood-unread")
    t0 = time.time()
    r = load("rps", "--port", port, "--target", "put", "--concurrency", 32, "--seconds", 240, "--max-requests", 80000, "--pad", 88)
    elapsed = time.time() - t0
    time.sleep(1.5)
    total, parts = files_mb(store)
    rows.append(("80,000 messages of 100 characters posted, none read",
                 f"store files {total:.2f} MB (log {parts[1]:.2f}); relay resident {memory_mb(proc, 'VmRSS'):.1f} MB "
                 f"(peak {memory_mb(proc, 'VmHWM'):.1f}); messages held {gauge(port, 'zokdorv_relay_messages_held')}; "
                 f"{elapsed:.0f} s", "", True))
    stop(proc, STOP_GRACE_S)

    # 3. The memory budget.
    proc, port, store = start_relay("budget", "--max-memory", "16", "--max-messages", "32767")
    base = memory_mb(proc, "VmRSS")
    r = load("rps", "--port", port, "--target", "put", "--concurrency", 32, "--seconds", 120, "--max-requests", 100000, "--pad", 138)
    held, used = gauge(port, "zokdorv_relay_messages_held"), gauge(port, "zokdorv_relay_memory_bytes")
    peak = memory_mb(proc, "VmHWM")
    refused = gauge(port, 'zokdorv_relay_refused_total{reason="limit"}')
    rows.append(("--max-memory 16, messages of 150 characters nobody reads",
                 f"{held} held, {used / 2**20:.1f} MB counted, then refused ({refused} refusals); relay resident "
                 f"{base:.1f} MB at start, peak {peak:.1f} MB", "peak - start <= 16 MB", peak - base <= 16))
    stop(proc, STOP_GRACE_S)

    # 4. Connections holding the largest unfinished request.
    proc, port, store = start_relay("connections", "--request-timeout-ms", "60000")
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    part = (b"POST /relay HTTP/1.0\r\nContent-Length: 2048\r\nX-Pad: " + b"y" * 3900 + b"\r\n\r\n" + b"a" * 2000)
    before = memory_mb(proc, "VmRSS")
    held_sockets = []
    for _ in range(2000):
        s = socket.create_connection(("127.0.0.1", port), 10)
        s.sendall(part)
        held_sockets.append(s)
    time.sleep(2)
    after = memory_mb(proc, "VmRSS")
    for s in held_sockets:
        s.close()
    each_kb = (after - before) * 1024 / 2000
    rows.append(("2,000 connections, each holding an unfinished request of 6 KB",
                 f"relay resident {before:.1f} -> {after:.1f} MB, {each_kb:.1f} KB each; at --max-connections 16000: "
                 f"{each_kb * 16000 / 1024:.0f} MB", "", True))
    stop(proc, STOP_GRACE_S)

    print()
    for label, value, goal, ok in rows:
        print(f"{label}\n    {value}" + (f"\n    goal {goal}: {'met' if ok else 'NOT met'}" if goal else ""))
    print(f"machine load average at the end: {os.getloadavg()[0]:.1f}")
finally:
    children.stop_all(STOP_GRACE_S)
    shutil.rmtree(work, ignore_errors=True)
PY
