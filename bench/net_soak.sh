#!/usr/bin/env bash
# The long run of the network soak: N randomized games per transport, and one summary line.
#
# How to run (after building the target zokdorv_soak, e.g. `bash scripts/build.sh`), from anywhere:
#   bash bench/net_soak.sh [GAMES] [extra soak arguments]   GAMES per transport, 1000 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/net_soak.sh 200 --transport direct
#   ZOKDORV_SOAK_JOBS=16 bash bench/net_soak.sh 1000 --transport gameserver
#
# The soak (tests/soak) plays every game with windows of its own process on 127.0.0.1: direct play
# through a proxy that splits, joins and delays the bytes of every connection, Game Server play
# through a proxy in front of the relay that delays each player's queue, loses acknowledgements
# and answers messages twice. Game k plays seed 1 + k; every failure prints its seed and the
# command that plays it again. The soak prints one line per transport (games, failures, time,
# games per minute, peak resident memory of the process from /proc); this script ends with one
# summary line over both. Exit status 1 when any game broke an invariant.
#
# ZOKDORV_SOAK_JOBS=J splits the games over J soak processes, each on its own run of seeds (the
# seeds are those of one process); a Game Server game mostly waits on its relay's queues, so
# many fit on two processors. The summary's time per transport is then the longest process's.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZOKDORV_BUILD:-$here/build}"
soak="$build/tests/soak/zokdorv_soak"
[ -x "$soak" ] || { echo "missing $soak: build the target zokdorv_soak first" >&2; exit 2; }
games="${1:-1000}"
shift || true
jobs="${ZOKDORV_SOAK_JOBS:-1}"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
first=1
for arg in "$@"; do [ "${prev:-}" = "--first-seed" ] && first="$arg"; prev="$arg"; done
status=0
SECONDS=0
pids=()
for ((j = 0; j < jobs; j++)); do
  share=$(( games / jobs + (j < games % jobs ? 1 : 0) ))
  [ "$share" -gt 0 ] || continue
  mkdir -p "$data/$j"
  # A later --first-seed wins over the one given, so each process plays its own seeds.
  QT_QPA_PLATFORM=offscreen ZOKDORV_DATA_DIR="$data/$j" \
    "$soak" "$@" --games "$share" --first-seed "$(( first + j * (games / jobs) + (j < games % jobs ? j : games % jobs) ))" \
    > "$data/$j.out" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
cat "$data"/*.out | grep -v '^QStandardPaths' || true
# The per-transport lines: "soak T: games=G failures=F time=Ss games_per_minute=X peak_rss_mb=M".
awk -v elapsed="$SECONDS" '
  /^soak [a-z]+: / {
    t = substr($2, 1, length($2) - 1)
    for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    sub(/s$/, "", v["time"])
    games += v["games"]; failures += v["failures"]; if (v["peak_rss_mb"] > peak) peak = v["peak_rss_mb"]
    tg[t] += v["games"]; if (v["time"] > tt[t]) tt[t] = v["time"]
  }
  END {
    for (t in tg) per = per sprintf(" %s_games_per_minute=%.1f", t, tt[t] > 0 ? tg[t] * 60 / tt[t] : 0)
    printf "net soak: games=%d failures=%d time=%ds peak_rss_mb=%d%s\n", games, failures, elapsed, peak, per
  }
' <(cat "$data"/*.out)
exit "$status"
