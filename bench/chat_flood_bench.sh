#!/usr/bin/env bash
# Floods a direct-play server's lobby with chat over loopback and reports how much its memory grew.
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/chat_flood_bench.sh [MEGABYTES]       20 MB of chat unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/chat_flood_bench.sh
#
# Starts build/src/app/zokdorv as a server on 127.0.0.1 (a free port, the offscreen display, a
# data folder of its own) and one real client process, both staying in the lobby. Then three raw
# peers join by hand: one that floods, one that reads what it is sent, and one that never reads.
# The flooder sends well-formed chat lines of 200 bytes, paced at about 1.8 MB/s (20 MB in about
# 11 s), in a loop bounded by its byte count and by 120 s. The script samples the peak resident
# memory (VmHWM) of the server and the client from /proc every 50 ms and reports it before the
# flood and at the end, five seconds after the last line. It stops every process it started.
# Exit status 1 when the server or the client died.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-20}" <<'PY'
import os, shutil, socket, subprocess, sys, tempfile, time
from benchlib import Processes, free_port, game_environment, memory_kb, wait_listening

MEGABYTES = max(1, int(sys.argv[1]))
GAME = os.path.join(os.environ["ZOKDORV_BUILD"], "src/app/zokdorv")
LINE = 200                      # bytes a chat line, "|" included
RATE = 1.8e6                    # bytes a second
BATCH = 9000                    # bytes a send: 45 lines every 5 ms
TIME_LIMIT_S = 120
SETTLE_S = 5
if not os.access(GAME, os.X_OK):
    sys.exit(f"missing {GAME}: build first (bash scripts/build.sh)")

work = tempfile.mkdtemp(prefix="zokdorv-flood-")
children = Processes()  # every process started here

def environment(name):
    data = os.path.join(work, name)
    os.makedirs(data)
    return game_environment(data)

counts = []  # the player counts the reading peer was told, in order

def drain(sock, into, watch=False):
    """Reads what is waiting; False once the server has closed the connection."""
    tail = b""
    while True:
        try:
            chunk = sock.recv(1 << 16)
        except BlockingIOError:
            return True
        except OSError:
            return False
        if not chunk:
            return False
        into.append(len(chunk))
        if watch:
            text = tail + chunk
            at = text.find(b":sys14398")
            while at >= 0 and text.find(b"|", at) > 0:
                counts.append(text[at + 9:text.find(b"|", at)].decode("latin-1"))
                at = text.find(b":sys14398", at + 1)
            tail = text[-16:]

def peer(port, name):
    s = socket.create_connection(("127.0.0.1", port), timeout=10)
    s.sendall(b":sys13428H" + name + b"|")
    s.setblocking(False)
    return s

try:
    port = free_port()
    server = children.start([GAME, "--server=%d" % port, "--no-upnp", "--name", "Srv"], env=environment("server"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_listening(port, 2000)
    client = children.start([GAME, "--connect", "127.0.0.1:%d" % port, "--name", "Cli"], env=environment("client"),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(3)
    reader = peer(port, b"Reader")
    mute = peer(port, b"Mute")
    mute.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    flood = peer(port, b"Flood")
    read_bytes, flood_echo = [], []
    settle = time.perf_counter() + 3
    while time.perf_counter() < settle:
        drain(reader, read_bytes, True)
        drain(flood, flood_echo)
        time.sleep(0.05)
    before = (memory_kb(server.pid), memory_kb(client.pid))

    total = MEGABYTES * 1000 * 1000
    line = b"Flood:" + b"x" * (LINE - 7) + b"|"
    batch = line * (BATCH // LINE)
    sent, flooder_dropped = 0, False
    started = time.perf_counter()
    next_sample = 0.0
    peaks = list(before)
    while sent < total and time.perf_counter() - started < TIME_LIMIT_S:
        due = started + sent / RATE
        now = time.perf_counter()
        if now < due:
            time.sleep(min(0.005, due - now))
            continue
        try:
            flood.setblocking(True)
            flood.settimeout(10)
            flood.sendall(batch)
            flood.setblocking(False)
        except OSError:
            flooder_dropped = True
            break
        sent += len(batch)
        drain(reader, read_bytes, True)
        if not drain(flood, flood_echo):
            flooder_dropped = True
            break
        if now >= next_sample:
            peaks = [max(peaks[0], memory_kb(server.pid)), max(peaks[1], memory_kb(client.pid))]
            next_sample = now + 0.05
    flood_s = time.perf_counter() - started
    settle = time.perf_counter() + SETTLE_S
    while time.perf_counter() < settle:
        drain(reader, read_bytes, True)
        peaks = [max(peaks[0], memory_kb(server.pid)), max(peaks[1], memory_kb(client.pid))]
        time.sleep(0.05)
    # The server counts the players anew when it drops one: 5 is everybody (the server, the
    # client and the three raw peers).
    mute_open = not counts or counts[-1] == "5"
    alive = server.poll() is None and client.poll() is None

    print(f"flood: {sent / 1e6:.1f} MB of {LINE}-byte chat lines in {flood_s:.1f} s"
          f"{' (the server dropped the flooder)' if flooder_dropped else ''}")
    print(f"reading peer received {sum(read_bytes) / 1e6:.1f} MB; "
          f"the peer that never reads was {'still connected' if mute_open else 'dropped'} "
          f"(player counts told: {' '.join(counts)})")
    print("peak resident memory (VmHWM), MB:    before    after   growth")
    for name, b, a in (("server", before[0], peaks[0]), ("client", before[1], peaks[1])):
        print(f"  {name:34}{b / 1024:8.1f}{a / 1024:9.1f}{(a - b) / 1024:9.1f}")
    if not alive:
        print("FAILED: a game process died")
    sys.exit(0 if alive else 1)
finally:
    children.stop_all()
    shutil.rmtree(work, ignore_errors=True)
PY
