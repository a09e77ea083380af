#!/usr/bin/env bash
# What one connection costs the relay while it holds an unfinished request, all on loopback,
# bounded in count and time (about half a minute): 2,000 connections of each kind below from
# one address, the relay's resident memory before and after, and so its worst case at
# --max-connections (16,000 by default).
#
#   idle             connected, nothing sent
#   unfinished header  4 KB of header, its end missing
#   largest request  4 KiB of header and 2 KiB of body, the last bytes missing
#   empty fields     a header of 1,000 empty fields (4 KB) when the relay takes them; then
#                    a body a byte a second
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/relay_connection_cost.sh
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_connection_cost.sh
# Every process started here is stopped at the end.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - <<'PY'
import os, resource, shutil, socket, sys, tempfile, time
from benchlib import NO_PER_ADDRESS_LIMITS, Processes, memory_kb

RELAY = os.path.join(os.environ["ZOKDORV_BUILD"], "relay/zokdorv-relay")
if not os.access(RELAY, os.X_OK):
    sys.exit(f"missing {RELAY}: build first (bash scripts/build.sh)")
COUNT, SECONDS_OF_BODY = 2000, 5
hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
work = tempfile.mkdtemp(prefix="zokdorv-conncost-")
children = Processes()

KINDS = [
    ("idle", b"", b""),
    ("unfinished header", b"GET /relay HTTP/1.0\r\nX-Pad: " + b"y" * 4000, b""),
    ("largest request", b"POST /relay HTTP/1.0\r\nContent-Length: 2048\r\nX-Pad: " + b"y" * 3900 + b"\r\n\r\n" + b"a" * 2000, b""),
    ("empty fields", b"POST /relay HTTP/1.0\r\nContent-Length: 2000\r\n" + b"A:\r\n" * 1000 + b"\r\n", b"a"),
]

def rss_mb(proc):
    return memory_kb(proc.pid, "VmRSS") / 1024

try:
    print(f"connection cost: {COUNT} connections per kind, load average {os.getloadavg()[0]:.1f}", flush=True)
    for name, first, trickle in KINDS:
        proc, port = children.start_relay(RELAY, ["--log-level", "warn", "--request-timeout-ms", "60000",
                                                  "--store", os.path.join(work, name.replace(" ", "_") + ".sqlite")]
                                          + NO_PER_ADDRESS_LIMITS, cwd=work)
        time.sleep(0.5)
        before = rss_mb(proc)
        held, answered = [], 0
        for _ in range(COUNT):
            s = socket.create_connection(("127.0.0.1", port), 10)
            if first:
                s.sendall(first)
            held.append(s)
        for _ in range(SECONDS_OF_BODY if trickle else 1):
            time.sleep(1)
            for s in held:
                if trickle:
                    try:
                        s.send(trickle)
                    except OSError:
                        pass
        after = rss_mb(proc)
        for s in held:
            s.setblocking(False)
            try:
                answered += 1 if s.recv(64).startswith(b"HTTP/1.0 413") else 0
            except OSError:
                pass
            s.close()
        each_kb = (after - before) * 1024 / COUNT
        print(f"{name}: resident {before:.1f} -> {after:.1f} MB, {each_kb:.1f} KB a connection "
              f"({each_kb * 16000 / 1024:.0f} MB at 16,000); answered 413: {answered}", flush=True)
        children.stop_all(10)
finally:
    children.stop_all(10)
    shutil.rmtree(work, ignore_errors=True)
PY
