#!/usr/bin/env bash
# Times a three-machine computer game over loopback and compares it with the same game headless.
#
# How to run (after `bash scripts/build.sh`), from anywhere:
#   bash bench/net_game_bench.sh [RUNS]          RUNS network games, 3 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/net_game_bench.sh
#
# Each run starts a server and two clients of build/src/app/zokdorv on 127.0.0.1 (a free port,
# the offscreen display, a data folder of its own each, the Sound option switched off in its
# ZokDorv.cfg), all three seats computer players, five dice and three throws, the full table.
# The script samples the server's --trace every 2 ms to time each write, reads every process's
# peak resident memory (VmHWM) from /proc, checks that the three traces agree, and stops every
# process it started. Then it times build/src/app/zokdorv-sim over the same variant and player
# count: the cost of a throw without a network or a window; and build/bench/local_game_bench,
# the same game in one window: the baseline that the network overhead is measured against.
#
# Figures: "per write" is the time from one write to the next, i.e. one whole turn; "per throw"
# divides a turn by its throws (the throw number the write carries).
# Exit status 1 when a run failed: a process that did not end by itself within 60 s, a crash,
# or traces that differ.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
export ZOKDORV_BUILD="${ZOKDORV_BUILD:-$here/build}"
export PYTHONPATH="$here/bench${PYTHONPATH:+:$PYTHONPATH}"
exec python3 - "${1:-3}" <<'PY'
import os, shutil, statistics, subprocess, sys, tempfile, time
from benchlib import (Processes, free_port, game_environment, memory_kb, percentile, quiet_data_folder,
                      sound_still_off, wait_listening)

RUNS = max(1, int(sys.argv[1]))
BUILD = os.environ["ZOKDORV_BUILD"]
GAME = os.path.join(BUILD, "src/app/zokdorv")
SIM = os.path.join(BUILD, "src/app/zokdorv-sim")
WINDOW_BENCH = os.path.join(BUILD, "bench/local_game_bench")
GAME_LIMIT_S = 60       # a game that takes longer is stopped and counted as failed
SAMPLE_S = 0.002
SIM_GAMES = 200
for program in (GAME, SIM, WINDOW_BENCH):
    if not os.access(program, os.X_OK):
        sys.exit(f"missing {program}: build first (bash scripts/build.sh)")

work = tempfile.mkdtemp(prefix="zokdorv-netbench-")
children = Processes()  # every process started here

def network_game(run, template):
    folder = os.path.join(work, f"run{run}")
    port = free_port()
    names = ["Srv", "CliA", "CliB"]
    traces = [os.path.join(folder, n + ".trace") for n in names]
    datas = []
    for n in names:
        datas.append(os.path.join(folder, n))
        shutil.copytree(template, datas[-1])
    common = ["--computer", "--quit-at-game-over"]
    arguments = [
        ["--server=%d" % port, "--no-upnp", "--start-when", "3", "--variant", "53"],
        ["--connect", "127.0.0.1:%d" % port],
        ["--connect", "127.0.0.1:%d" % port],
    ]
    launched = time.perf_counter()
    processes = []
    for i, n in enumerate(names):
        if i == 1:
            wait_listening(port)
        p = children.start([GAME] + arguments[i] + ["--name", n, "--trace", traces[i]] + common,
                           env=game_environment(datas[i]), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(p)

    write_times, throws, peaks = [], [], [0, 0, 0]
    seen, partial = 0, b""
    deadline = launched + GAME_LIMIT_S
    next_memory = 0.0
    while time.perf_counter() < deadline:
        now = time.perf_counter()
        try:
            size = os.path.getsize(traces[0])
        except OSError:
            size = 0
        if size > seen:
            with open(traces[0], "rb") as f:
                f.seek(seen)
                chunk = f.read(size - seen)
            seen = size
            partial += chunk
            *complete, partial = partial.split(b"\n")
            for line in complete:
                words = line.split()
                if words and words[0] == b"write":
                    write_times.append(now)
                    throws.append(int(words[3]))
        if now >= next_memory:
            for i, p in enumerate(processes):
                peaks[i] = max(peaks[i], memory_kb(p.pid))
            next_memory = now + 0.05
        if all(p.poll() is not None for p in processes):
            break
        time.sleep(SAMPLE_S)
    finished = time.perf_counter()
    children.stop_all()
    codes = [p.returncode for p in processes]
    contents = []
    for t in traces:
        with open(t, "rb") as f:
            contents.append(f.read())
    writes = contents[0].count(b"\nwrite ") + contents[0].startswith(b"write ")
    ok = codes == [0, 0, 0] and contents[0] == contents[1] == contents[2] and writes == 156
    return {
        "ok": ok, "codes": codes, "writes": writes, "wall": finished - launched,
        "first_write": write_times[0] - launched if write_times else float("nan"),
        "times": write_times, "throws": throws, "peaks": peaks,
        "sound_off": all(sound_still_off(d) for d in datas),
    }

def local_game():
    started = time.perf_counter()
    out = subprocess.run([SIM, "--variant", "53", "--games", str(SIM_GAMES), "--players", "3", "--seed", "1", "--trace"],
                         capture_output=True, check=True, timeout=300).stdout
    wall = time.perf_counter() - started
    writes = throws = 0
    for line in out.split(b"\n"):
        words = line.split()
        if words and words[0] == b"write":
            writes += 1
            throws += int(words[3])
    return wall, writes, throws

try:
    template = quiet_data_folder(GAME, os.path.join(work, "template"))
    turn_ms, throw_ms, results = [], [], []
    for run in range(1, RUNS + 1):
        r = network_game(run, template)
        results.append(r)
        status = "ok" if r["ok"] else f"FAILED (exit codes {r['codes']}, {r['writes']} writes)"
        print(f"run {run}: {r['wall']:.2f} s wall, first write after {r['first_write']:.2f} s, "
              f"{r['writes']} writes, {sum(r['throws'])} throws: {status}")
        if not r["ok"]:
            continue
        t = r["times"]
        for i in range(1, len(t)):
            turn_ms.append((t[i] - t[i - 1]) * 1000)
            throw_ms.append((t[i] - t[i - 1]) * 1000 / r["throws"][i])
    good = [r for r in results if r["ok"]]
    sim_wall, sim_writes, sim_throws = local_game()
    # The same game in one window, drawing every throw: the baseline the network adds to.
    window = subprocess.run([WINDOW_BENCH, "5"], capture_output=True, check=True, timeout=300,
                            env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout.decode()
    window_throw_ms = float(window.split("per throw ")[1].split(" ms")[0])
    window_write_ms = float(window.split("per write ")[1].split(" ms")[0])
    local_throw_ms = sim_wall * 1000 / sim_throws
    local_write_ms = sim_wall * 1000 / sim_writes

    print()
    print("Three computer players, five dice, three throws, full table (156 writes a game)")
    print(f"{'':34}{'median':>10}{'p90':>10}{'mean':>10}")
    if good:
        game_ms = [(r["times"][-1] - r["times"][0]) * 1000 for r in good]
        game_throws = [sum(r["throws"][1:]) for r in good]
        game_writes = [len(r["times"]) - 1 for r in good]
        mean_throw = sum(game_ms) / sum(game_throws)
        mean_write = sum(game_ms) / sum(game_writes)
        print(f"{'loopback, per write (turn) ms':34}{statistics.median(turn_ms):10.2f}{percentile(turn_ms, 0.9):10.2f}{mean_write:10.2f}")
        print(f"{'loopback, per throw ms':34}{statistics.median(throw_ms):10.2f}{percentile(throw_ms, 0.9):10.2f}{mean_throw:10.2f}")
    print(f"{'one window, per write ms':34}{window_write_ms:10.2f}")
    print(f"{'one window, per throw ms':34}{window_throw_ms:10.2f}")
    print(f"{'headless simulator, per write ms':34}{'':10}{'':10}{local_write_ms:10.4f}")
    print(f"{'headless simulator, per throw ms':34}{'':10}{'':10}{local_throw_ms:10.4f}")
    if good:
        print(f"{'network overhead per throw ms':34}{statistics.median(throw_ms) - window_throw_ms:10.2f}"
              f"{'':10}{mean_throw - window_throw_ms:10.2f}   (loopback minus one window)")
        print()
        print("Peak resident memory (VmHWM), kB, per run: server / client A / client B")
        for i, r in enumerate(results, 1):
            print(f"  run {i}: {r['peaks'][0]} / {r['peaks'][1]} / {r['peaks'][2]}")
    print()
    print(f"simulator: {SIM_GAMES} games, {sim_writes} writes, {sim_throws} throws in {sim_wall:.3f} s (one process, startup included)")
    print("sound: " + ("off in every data folder's configuration"
                       if all(r["sound_off"] for r in results) else "WARNING: a configuration was not taken, sound may have been on"))
    sys.exit(0 if len(good) == len(results) else 1)
finally:
    children.stop_all()
    shutil.rmtree(work, ignore_errors=True)
PY
