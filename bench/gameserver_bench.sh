#!/usr/bin/env bash
# Times a three-machine computer game through the Game Server relay on loopback, against the
# same game over direct TCP.
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/gameserver_bench.sh [RUNS]        RUNS games each way, 1 unless given
#   ROWS_OFF=0,1,2,3,4,5 bash bench/gameserver_bench.sh   a shorter table
#   PLAYERS=2 bash bench/gameserver_bench.sh     two machines instead of three
#   IDLE_S=60 bash bench/gameserver_bench.sh     also count the requests of an idle machine
#
# Idle: one machine creates a private game for two and nobody joins; it polls a relay started
# with --hold-ms 0 (polls answered at once and empty) for IDLE_S seconds, the requests it sends
# are counted and scaled to a minute.
#
# Each run starts build/relay/zokdorv-relay on a free port of 127.0.0.1 (a store of its own),
# then three build/src/app/zokdorv offscreen (a data folder each, Sound off): one creates a
# private game for three, two join it by its GameID; every seat a computer player, five dice and
# three throws. With ZOKDORV_RELAY_TIMING the games log, in wall-clock microseconds, every
# message they queue for posting, every post request they send, every message they take from a
# poll reply (just before InterpretMessages) and every request they send. Then the same game runs over direct TCP
# (--server/--connect). Every process is stopped by the script.
#
# Figures: "queue to interpret" is, for every message and every machine that received it, the
# time from queueing on the sender to delivery on the receiver; "post request to interpret" the
# time from the sender's first post request of that message to delivery, which leaves out the
# wait in the sender's queue; "requests per message" divides
# all requests of the three games (what the relay served) by the messages posted; "per write"
# is the wall time of the game divided by its writes.
# Exit status 1 when a run failed: a game that did not end by itself, a crash, traces that differ.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-1}" <<'PY'
import glob, os, re, shutil, statistics, subprocess, sys, tempfile, time
from benchlib import Processes, free_port, game_environment, percentile, quiet_data_folder

RUNS = max(1, int(sys.argv[1]))
BUILD = os.environ["ZOKDORV_BUILD"]
GAME = os.path.join(BUILD, "src/app/zokdorv")
RELAY = os.path.join(BUILD, "relay/zokdorv-relay")
ROWS_OFF = os.environ.get("ROWS_OFF", "")
PLAYERS = min(3, max(2, int(os.environ.get("PLAYERS", "3"))))
IDLE_S = max(0, min(600, int(os.environ.get("IDLE_S", "0"))))
LIMIT_S = 900
for program in (GAME, RELAY):
    if not os.access(program, os.X_OK):
        sys.exit(f"missing {program}: build first (bash scripts/build.sh)")

work = tempfile.mkdtemp(prefix="zokdorv-gsbench-")
children = Processes()  # every process started here

def environment(data, timing=None):
    return game_environment(data, **({"ZOKDORV_RELAY_TIMING": timing} if timing else {}))

def table_options():
    return ["--variant", "53"] + (["--rows-off", ROWS_OFF] if ROWS_OFF else [])

def wait_all(processes):
    deadline = time.perf_counter() + LIMIT_S
    while time.perf_counter() < deadline and any(p.poll() is None for p in processes):
        time.sleep(0.01)
    return [p.poll() for p in processes]

def traces_agree(traces):
    contents = []
    for t in traces:
        with open(t, "rb") as f:
            contents.append(f.read())
    writes = contents[0].count(b"\nwrite ") + contents[0].startswith(b"write ")
    return all(c == contents[0] for c in contents), writes

def game_server_game(run, template):
    folder = os.path.join(work, f"gs{run}")
    os.makedirs(folder)
    _, port = children.start_relay(RELAY, ["--store", os.path.join(folder, "relay.sqlite"), "--log-level", "warn"])
    timing = os.path.join(folder, "timing")
    os.makedirs(timing)
    names = ["Ana", "Bo", "Cy"][:PLAYERS]
    traces = [os.path.join(folder, n + ".trace") for n in names]
    logs = [os.path.join(folder, n + ".log") for n in names]
    common = ["--game-server", f"127.0.0.1:{port}", "--computer", "--quit-at-game-over", "--players", str(PLAYERS)]
    processes = []
    started = time.perf_counter()
    for i, n in enumerate(names):
        data = os.path.join(folder, n)
        shutil.copytree(template, data)
        if i == 0:
            play = ["--game-server-play", "create", "--start-when", str(PLAYERS)] + table_options()
        else:
            play = ["--game-server-play", "join=" + game_id]
        with open(logs[i], "wb") as log:
            p = children.start([GAME, "--name", n, "--trace", traces[i]] + common + play,
                               env=environment(data, timing), stdout=log, stderr=subprocess.STDOUT)
        processes.append(p)
        if i == 0:
            game_id = None
            for _ in range(3000):
                with open(logs[0], "rb") as f:
                    m = re.search(rb"\* GameID:(\S+)", f.read())
                if m:
                    game_id = m.group(1).decode()
                    break
                time.sleep(0.005)
            if not game_id:
                children.stop_all()
                return {"ok": False, "why": "no GameID"}
    codes = wait_all(processes)
    wall = time.perf_counter() - started
    children.stop_all()
    agree, writes = traces_agree(traces)
    queued, posted, delivered, requests = {}, {}, [], 0
    for path in glob.glob(os.path.join(timing, "timing-*.log")):
        with open(path) as f:
            for line in f:
                what, player, seq, us = line.split()
                if what == "queued":
                    queued[(int(player), int(seq))] = int(us)
                elif what == "posted":
                    # A post repeated for a lost acknowledgement counts from its first try.
                    posted.setdefault((int(player), int(seq)), int(us))
                elif what == "delivered":
                    delivered.append((int(player), int(seq), int(us)))
                elif what == "request":
                    requests += 1
    latencies = [(us - queued[(p, s)]) / 1000.0 for p, s, us in delivered if (p, s) in queued]
    from_post = [(us - posted[(p, s)]) / 1000.0 for p, s, us in delivered if (p, s) in posted]
    return {"ok": codes == [0] * PLAYERS and agree and writes > 0, "codes": codes, "writes": writes, "wall": wall,
            "latencies": latencies, "from_post": from_post, "messages": len(queued), "requests": requests}

def direct_game(run, template):
    folder = os.path.join(work, f"direct{run}")
    os.makedirs(folder)
    port = free_port()
    names = ["Srv", "CliA", "CliB"][:PLAYERS]
    traces = [os.path.join(folder, n + ".trace") for n in names]
    arguments = [["--server=%d" % port, "--players", str(PLAYERS), "--start-when", str(PLAYERS)] + table_options(),
                 ["--connect", "127.0.0.1:%d" % port], ["--connect", "127.0.0.1:%d" % port]]
    processes = []
    started = time.perf_counter()
    for i, n in enumerate(names):
        data = os.path.join(folder, n)
        shutil.copytree(template, data)
        if i == 1:
            time.sleep(0.5)  # the server listens
        p = children.start([GAME, "--name", n, "--trace", traces[i], "--computer", "--quit-at-game-over"] + arguments[i],
                           env=environment(data), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(p)
    codes = wait_all(processes)
    wall = time.perf_counter() - started
    children.stop_all()
    agree, writes = traces_agree(traces)
    return {"ok": codes == [0] * PLAYERS and agree and writes > 0, "codes": codes, "writes": writes, "wall": wall}

def idle_requests(template):
    folder = os.path.join(work, "idle")
    os.makedirs(folder)
    _, port = children.start_relay(RELAY, ["--store", os.path.join(folder, "relay.sqlite"), "--hold-ms", "0",
                                           "--log-level", "warn"])
    timing = os.path.join(folder, "timing")
    os.makedirs(timing)
    data = os.path.join(folder, "Ana")
    shutil.copytree(template, data)
    log = os.path.join(folder, "Ana.log")
    with open(log, "wb") as out:
        children.start([GAME, "--name", "Ana", "--game-server", f"127.0.0.1:{port}", "--players", "2",
                        "--game-server-play", "create"], env=environment(data, timing), stdout=out,
                       stderr=subprocess.STDOUT)
    for _ in range(3000):
        with open(log, "rb") as f:
            if b"* GameID:" in f.read():
                break
        time.sleep(0.005)
    time.sleep(3)  # the join and Play posts are done with
    def count():
        return sum(1 for path in glob.glob(os.path.join(timing, "timing-*.log"))
                   for line in open(path) if line.startswith("request "))
    before = count()
    time.sleep(IDLE_S)
    after = count()
    children.stop_all()
    return (after - before) * 60.0 / IDLE_S

failed = False
try:
    template = quiet_data_folder(GAME, os.path.join(work, "template"))
    for run in range(1, RUNS + 1):
        g = game_server_game(run, template)
        d = direct_game(run, template)
        for label, r in (("Game Server", g), ("direct TCP", d)):
            if not r["ok"]:
                failed = True
                print(f"run {run} {label}: FAILED {r}")
                continue
            print(f"run {run} {label}: {r['writes']} writes in {r['wall']:.1f} s, "
                  f"{1000 * r['wall'] / r['writes']:.0f} ms per write")
        if g["ok"]:
            for label, lat in (("queue", g["latencies"]), ("post request", g["from_post"])):
                print(f"run {run} Game Server: {label} to interpret over {len(lat)} deliveries: "
                      f"median {statistics.median(lat):.0f} ms, p10 {percentile(lat, 0.1):.0f} ms, "
                      f"p90 {percentile(lat, 0.9):.0f} ms, max {max(lat):.0f} ms")
            print(f"run {run} Game Server: {g['messages']} messages posted, {g['requests']} requests, "
                  f"{g['requests'] / g['messages']:.2f} requests per message")
    if IDLE_S:
        print(f"idle machine, relay --hold-ms 0: {idle_requests(template):.0f} requests per minute")
finally:
    children.stop_all()
    if not failed:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print("kept:", work)
sys.exit(1 if failed else 0)
PY
