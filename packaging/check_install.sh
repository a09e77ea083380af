#!/usr/bin/env bash
# `cmake --install` of the build in BUILD_DIR into a fresh prefix: the programs, their manual pages
# and the manual where the game looks for it, beside the folder it is installed in.
# Usage: check_install.sh BUILD_DIR GAMES_DIR
set -euo pipefail
build=$1 games=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "check_install: $*" >&2; exit 1; }
check_page() {  # program section
  local page="$prefix/share/man/man$2/$1.$2.gz"
  [[ -f "$page" ]] || fail "no manual page $1($2)"
  zcat "$page" | grep -q "^\.TH \"\?${1^^}\"\? \"\?$2\"\?" || fail "$1($2) has no .TH line for section $2"
  # help2man's options section: each option of --help is there.
  local option
  for option in $("$3" --help | grep -oE '^  --[a-z-]+' | tr -d ' '); do
    zcat "$page" | grep -qF -- "${option//-/\\-}" || fail "$1($2) lacks $option"
  done
}
if [[ -x "$build/src/app/zokdorv" ]]; then
  [[ -x "$prefix/$games/zokdorv" ]] || fail "no $games/zokdorv"
  check_page zokdorv 6 "$prefix/$games/zokdorv"
  [[ -f "$prefix/$games/../share/zokdorv/manual/manual-en.html" ]] || fail "the manual is not where the game looks"
fi
[[ -x "$prefix/$games/zokdorv-sim" ]] || fail "no $games/zokdorv-sim"
check_page zokdorv-sim 6 "$prefix/$games/zokdorv-sim"
[[ -x "$prefix/bin/zokdorv-relay" ]] || fail "no bin/zokdorv-relay"
check_page zokdorv-relay 1 "$prefix/bin/zokdorv-relay"
# The developers' tools stay out of every install.
[[ -z "$(find "$prefix" -name 'zokdorv-screenshots*')" ]] || fail "zokdorv-screenshots is installed"
# Only the packages carry Debian's files.
[[ ! -e "$prefix/share/doc/zokdorv/copyright" ]] || fail "a plain install carries the Debian copyright file"
echo "check_install: programs, manual pages and manual in place"
