#!/usr/bin/env bash
# Installs the game and relay packages in a clean, minimal Debian 12 root that debootstrap makes
# from this machine's own apt source, where a runtime dependency the packages forget would show;
# starts the window offscreen and plays the screenshot tour there, runs the simulator, and the
# relay as its system user answering on loopback; then removes and purges both and checks that
# nothing of theirs is left. Says so and skips where no such root can be made. Caches nothing:
# every run starts from an empty folder.
# Usage (as root; scripts/package-test.sh runs it): scripts/package-test-root.sh GAME.deb RELAY.deb
# (the tour is the build's: ZOKDORV_SCREENSHOTS names another zokdorv-screenshots)
set -euo pipefail
game_deb=$(realpath "$1")
relay_deb=$(realpath "$2")
cd "$(dirname "$0")/.."
tour=$(realpath "${ZOKDORV_SCREENSHOTS:-build/tools/screenshots/zokdorv-screenshots}")
skip() { echo "package-test: clean root skipped: $*"; exit 0; }
fail() { echo "package-test: clean root FAILED: $*" >&2; exit 1; }

[[ $(id -u) -eq 0 ]] || skip "making a Debian root and entering it needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"

# "URI SUITE" for every Debian source of this machine's apt, one-line and deb822 files alike.
apt_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while (i < NF && $i !~ /\]$/) i++; i++ } print $i, $(i + 1) }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      { types = uris = suites = ""; enabled = "yes"
        for (n = 1; n <= NF; n++) {
          split($n, kv, ":"); key = tolower(kv[1]); value = substr($n, length(kv[1]) + 2)
          if (key == "types") types = value; else if (key == "uris") uris = value
          else if (key == "suites") suites = value; else if (key == "enabled") enabled = tolower(value)
        }
        if (types !~ /(^|[ \t])deb([ \t]|$)/ || enabled ~ /no/) next
        nu = split(uris, u, " "); ns = split(suites, s, " ")
        for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) print u[a], s[b] }' "$f"
  done
}
# The release itself and its updates, as this machine has them: the packages were built against
# those versions.
sources=$(apt_sources | awk '$2 ~ /^bookworm(-updates|-security)?$/' | sort -u)
mirror=$(awk '$2 == "bookworm" { print $1; exit }' <<<"$sources")
[[ -n "$mirror" ]] || skip "this machine's apt has no Debian 12 (bookworm) source to make the root from"

root=$(mktemp -d "${TMPDIR:-/var/tmp}/zokdorv-root.XXXXXX")
chmod 755 "$root"  # it becomes /, which the relay's user must enter
log=$(mktemp)
relay_pid=""
xvfb_pid=""
cleanup() {
  local pid
  for pid in $relay_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if mountpoint -q "$root/proc"; then umount "$root/proc" || umount -l "$root/proc"; fi
  # Never delete through a mount that is still there.
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "package-test: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  rm -f "$log"
}
trap cleanup EXIT

# The root is thrown away afterwards: dpkg need not sync every file it writes, in debootstrap's
# runs of it as in apt's.
mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
start=$SECONDS
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 ||
  { tail -n 5 "$log"; skip "debootstrap of bookworm from $mirror failed"; }
made=$SECONDS
echo "package-test: clean root: Debian 12 made by debootstrap from $mirror in $((made - start)) s"
awk '{ print "deb", $1, $2, "main" }' <<<"$sources" >"$root/etc/apt/sources.list"
mount -t proc proc "$root/proc"

# What the root holds before, to compare with after the purge; without what varies anyway: apt's
# and dpkg's records, caches, logs, /run (memory only on a running system) and the backups the
# user tools keep of the user files.
snapshot() {
  chroot "$root" find / -xdev \( -path /proc -o -path /run -o -path /tmp -o -path /var/cache \
    -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/log \) -prune -o -print |
    grep -Ev '^/etc/(passwd|group|shadow|gshadow|subuid|subgid)-$' | sort
}
installed_packages() { chroot "$root" dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | grep -v '^[up]n'; }
files_before=$(snapshot)
packages_before=$(installed_packages)

mkdir "$root/tmp/debs"
cp "$game_deb" "$relay_deb" "$root/tmp/debs/"
chroot "$root" apt-get update -qq >"$log" 2>&1 || { cat "$log"; fail "apt-get update"; }
# What the packages depend on and nothing more, so that a dependency they forget to name, and
# which some other package's recommendation would bring, shows; plus the font the game recommends.
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  "/tmp/debs/$(basename "$game_deb")" "/tmp/debs/$(basename "$relay_deb")" fonts-dejavu-core >"$log" 2>&1 ||
  { cat "$log"; fail "apt-get install"; }
chroot "$root" apt-mark auto fonts-dejavu-core >/dev/null  # as if the recommendation brought it
installed=$SECONDS
echo "package-test: clean root: both packages and what they need installed in $((installed - made)) s:" \
  "$(grep -E 'newly installed|^Need to get' "$log" | tr '\n' ' ')"

source scripts/package-checks.sh
check_installed

# The relay as the service runs it: its system user, its store; here on a free loopback port.
coproc RELAY { exec chroot "$root" setpriv --reuid=zokdorv-relay --regid=zokdorv-relay --init-groups \
  /usr/bin/zokdorv-relay --listen 127.0.0.1 --port 0 \
  --store /var/lib/zokdorv-relay/zokdorv-relay.sqlite --log-level warn; }
relay_pid=$RELAY_PID
read -r -t 60 line <&"${RELAY[0]}" || fail "the relay did not start"
port=${line##*:}
[[ "$port" =~ ^[0-9]+$ ]] || fail "the relay's first line: $line"
# One request, with nothing but the shell the root has.
reply=$(chroot "$root" timeout 30 bash -c 'exec 3<>"/dev/tcp/127.0.0.1/$1"
  printf "GET /GS/DRV5_GameServer_57.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n" >&3
  cat <&3' - "$port") || fail "no reply from the relay"
[[ "$reply" == "HTTP/1.1 200 OK"* && "$reply" == *"Shttp://127.0.0.1:$port\$/relay!"* ]] ||
  fail "the relay's directory file: $reply"

# The window, offscreen: the installed game shows it; then the scripted tour plays, with a Game
# Server game through the relay. The tour is a developer's tool that no package carries: built
# from the game's libraries against the same Qt, it shows that the packages' dependencies carry
# every window and the network play.
shown=$(chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home ZOKDORV_DATA_DIR=/tmp/home QT_QPA_PLATFORM=offscreen \
  ZOKDORV_STARTUP_TIMING=1 timeout 120 /usr/games/zokdorv 2>"$log") || true
[[ "$shown" == "first window shown after "* ]] || { cat "$log"; fail "the window offscreen"; }
[[ -x "$tour" ]] || fail "no screenshot tour at $tour (build the target zokdorv-screenshots)"
cp "$tour" "$root/tmp/zokdorv-screenshots"
chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home ZOKDORV_DATA_DIR=/tmp/home QT_QPA_PLATFORM=offscreen \
  timeout 300 /tmp/zokdorv-screenshots --relay "127.0.0.1:$port" /tmp/shots >"$log" 2>&1 ||
  { cat "$log"; fail "the screenshot tour offscreen"; }
for shot in game-skin1 statistics gameserver-game; do
  [[ -s "$root/tmp/shots/$shot.png" ]] || { cat "$log"; fail "the screenshot tour offscreen made no $shot.png"; }
done
# And on an X display, through the platform plugin a desktop uses, whose libraries only a real
# display loads. An Xvfb of this machine serves it: its socket is abstract, so the root reaches it.
if command -v Xvfb >/dev/null; then
  display_file=$(mktemp)
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$display_file" ]] && break; sleep 0.1; done
  display=$(cat "$display_file")
  rm -f "$display_file"
  [[ -n "$display" ]] || fail "Xvfb did not start"
  shown=$(chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp/home ZOKDORV_DATA_DIR=/tmp/home DISPLAY=":$display" \
    ZOKDORV_STARTUP_TIMING=1 timeout 120 /usr/games/zokdorv 2>"$log") || true
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  [[ "$shown" == "first window shown after "* ]] || { cat "$log"; fail "the window on an X display"; }
else
  echo "package-test: clean root: no Xvfb here, the window runs offscreen only"
fi
kill -TERM "$relay_pid"
wait "$relay_pid" || fail "the relay did not stop cleanly on SIGTERM"
relay_pid=""
[[ "$(chroot "$root" stat -c %U /var/lib/zokdorv-relay/zokdorv-relay.sqlite)" == zokdorv-relay ]] ||
  fail "the relay's store"
ran=$SECONDS

# The operator enables the service as systemctl would; purging must take that too.
mkdir -p "$root/etc/systemd/system/multi-user.target.wants"
ln -s /usr/lib/systemd/system/zokdorv-relay.service "$root/etc/systemd/system/multi-user.target.wants/"
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zokdorv zokdorv-relay >"$log" 2>&1 ||
  { cat "$log"; fail "apt-get remove"; }
check_removed
# The game has no configuration of its own, so removing it took all of it already.
left=$(installed_packages | awk '$2 == "zokdorv" || $2 == "zokdorv-relay" { print $2 }')
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq --autoremove $left \
  >"$log" 2>&1 || { cat "$log"; fail "apt-get purge"; }
check_purged "$game_deb" "$relay_deb"
# Nothing else either: the same packages and the same files as before the install.
[[ "$(installed_packages)" == "$packages_before" ]] ||
  fail "packages differ from before the install: $(diff <(echo "$packages_before") <(installed_packages) | grep '^[<>]')"
changed=$(diff <(echo "$files_before") <(snapshot) | grep '^[<>]' || true)
[[ -z "$changed" ]] || fail "files differ from before the install:"$'\n'"$changed"
echo "package-test: clean root: both packages run ($((ran - installed)) s) and purge cleanly" \
  "($((SECONDS - ran)) s); $((SECONDS - start)) s in all"
