#!/usr/bin/env bash
# The long run of the network soak: N randomized games per transport, and one summary line.
#
# How to run (after building the target zokdorv_soak, e.g. `bash scripts/build.sh`), from anywhere:
#   bash bench/net_soak.sh [GAMES] [extra soak arguments]   GAMES per transport, 1000 unless given
#   ZOKDORV_BUILD=/path/to/build bash bench/net_soak.sh 200 --transport direct
#
# The soak (tests/soak) plays every game with windows of its own process on 127.0.0.1: direct play
# through a proxy that splits, joins and delays the bytes of every connection, Game Server play
# through a proxy in front of the relay that delays each player's queue, loses acknowledgements
# and answers messages twice. Game k plays seed 1 + k; every failure prints its seed and the
# command that plays it again. The soak prints one line per transport (games, failures, time,
# games per minute, peak resident memory of the process from /proc); this script ends with one
# summary line over both. Exit status 1 when any game broke an invariant.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${ZOKDORV_BUILD:-$here/build}"
soak="$build/tests/soak/zokdorv_soak"
[ -x "$soak" ] || { echo "missing $soak: build the target zokdorv_soak first" >&2; exit 2; }
games="${1:-1000}"
shift || true
data="$(mktemp -d)"
out="$(mktemp)"
trap 'rm -rf "$data" "$out"' EXIT
status=0
SECONDS=0
QT_QPA_PLATFORM=offscreen ZOKDORV_DATA_DIR="$data" "$soak" --games "$games" "$@" | tee "$out" || status=$?
# The per-transport lines: "soak T: games=G failures=F time=Ss games_per_minute=X peak_rss_mb=M".
awk -v elapsed="$SECONDS" '
  /^soak [a-z]+: / {
    for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    games += v["games"]; failures += v["failures"]; if (v["peak_rss_mb"] > peak) peak = v["peak_rss_mb"]
    per = per sprintf(" %s_games_per_minute=%s", substr($2, 1, length($2) - 1), v["games_per_minute"])
  }
  END { printf "net soak: games=%d failures=%d time=%ds peak_rss_mb=%d%s\n", games, failures, elapsed, peak, per }
' "$out"
exit "$status"
