#!/usr/bin/env bash
# Running games under a crowd of newcomers, before, at and past the relay's capacity, from
# many loopback addresses; bounded in time (about a minute per step).
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/relay_crowd.sh [SECONDS]     SECONDS of newcomers per step, 15 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/relay_crowd.sh
#
# The relay runs with its defaults but --max-connections 3000 (so that its capacity fits this
# machine's open-file limit and processors in both processes) and a new-game rate high enough
# that the connections are what fills. build/bench/relay_crowd starts the running games, their seats
# spread over 250 addresses (127.1.x.y), then newcomers arrive at a steady rate, one address
# each (127.2.x.y), each asking for a private game of three; an admitted one plays on like the
# others. Goal: past capacity the running games' delivery p99 under 50 ms and none of their
# requests lost; every refused newcomer answered with "The Game Server is full. Try again
# later." Every process started here is stopped at the end. Exit status 1 when a goal is missed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-15}" <<'PY'
import os, resource, shutil, subprocess, sys, tempfile
from benchlib import Processes, memory_kb

SECONDS = max(5.0, float(sys.argv[1]))
BUILD = os.environ["ZOKDORV_BUILD"]
RELAY = os.path.join(BUILD, "relay/zokdorv-relay")
CROWD = os.path.join(BUILD, "bench/relay_crowd")
for program in (RELAY, CROWD):
    if not os.access(program, os.X_OK):
        sys.exit(f"missing {program}: build first (bash scripts/build.sh)")
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
# Both processes hold every connection, so the relay gets well under half the limit; and the
# one-threaded load generator shares the two processors with the relay: 3,000 connections
# (2,813 for games: 312 games of three) keep it from being the bottleneck.
CONNECTIONS = min(3000, (hard - 2000) // 2)
STEPS = [  # (running games at the start, newcomers a second, pace in ms)
    (150, 50, 500),
    (150, 50, 2000),
]
work = tempfile.mkdtemp(prefix="zokdorv-crowd-")
children = Processes()
failed = False
print(f"relay under a crowd: --max-connections {CONNECTIONS} (open-file limit {hard}), newcomers for {SECONDS:.0f} s per step; "
      f"load average at start {os.getloadavg()[0]:.1f}")
try:
    for running, rate, pace in STEPS:
        relay, port = children.start_relay(RELAY, ["--log-level", "warn", "--max-connections", str(CONNECTIONS),
                                                   "--new-games-per-minute", "1000000", "--new-games-burst", "100000",
                                                   "--store", os.path.join(work, f"crowd-{running}-{pace}.sqlite")])
        out = subprocess.run([CROWD, "--port", str(port), "--running", str(running), "--addresses", "250",
                              "--seconds", str(SECONDS), "--newcomers-per-second", str(rate), "--think-ms", str(pace)],
                             capture_output=True, text=True, timeout=SECONDS + 300)
        mem = memory_kb(relay.pid) / 1024
        children.stop_all(10)
        line = out.stdout.strip().splitlines()[-1] if out.stdout.strip() else ""
        r = dict(kv.split("=", 1) for kv in line.split()[1:] if "=" in kv)
        if out.returncode != 0 or not r:
            failed = True
            print(f"  crowd generator failed: {out.stdout.strip()} {out.stderr.strip()[-400:]}")
            continue
        print(f"  {running} games running, {rate} newcomers/s, next message {pace} ms after the last arrived:")
        print(f"    admitted {int(r['admitted'])} newcomers, capacity reached after {r['capacity_at_s']} s; "
              f"refused {r['refused_full']} with the full line, {r['refused_otherwise']} otherwise; "
              f"requests of admitted games lost {r['lost']}; relay peak memory {mem:.1f} MB")
        for phase in ("before", "at", "past"):
            print(f"    {phase:6s} capacity: delivery p50 {r[phase + '_p50_ms']} ms, p99 {r[phase + '_p99_ms']} ms "
                  f"({r[phase + '_messages']} messages)")
        ok = (float(r["past_p99_ms"]) < 50 and int(r["past_messages"]) > 0 and r["lost"] == "0"
              and r["refused_otherwise"] == "0" and int(r["refused_full"]) > 0)
        print(f"    goal (past capacity p99 < 50 ms, nothing lost, every refusal with the line): {'met' if ok else 'NOT met'}")
        failed = failed or not ok
finally:
    children.stop_all(10)
    shutil.rmtree(work, ignore_errors=True)
print(f"load average at the end {os.getloadavg()[0]:.1f} (other work on the machine shares its processors)")
sys.exit(1 if failed else 0)
PY
