# Checks of the installed game and relay packages, shared by the test on this machine and the one
# in a clean Debian root (sourced, not run). $root is "" for this machine, else the root's folder;
# in_root runs a command there. fail() is the caller's.

in_root() { if [[ -n "$root" ]]; then chroot "$root" "$@"; else "$@"; fi; }

# Every file the two packages carry, without the leading dot: what must be gone after purging.
package_files() { (dpkg-deb -c "$1"; dpkg-deb -c "$2") | awk '{print substr($6, 2)}' | grep -v '/$'; }

check_installed() {
  local version upstream
  version=$(in_root dpkg-query -W -f='${Version}' zokdorv)
  upstream=${version%-*}
  [[ "$(in_root /usr/games/zokdorv --version)" == "zokdorv $upstream" ]] ||
    fail "zokdorv --version: $(in_root /usr/games/zokdorv --version), package $version"
  [[ "$(in_root /usr/bin/zokdorv-relay --version)" == "zokdorv-relay $upstream" ]] ||
    fail "zokdorv-relay --version: $(in_root /usr/bin/zokdorv-relay --version)"
  in_root /usr/games/zokdorv-sim --games 10 --variant 53 --seed 1 | grep '^minMaxAvg ' >/dev/null || fail "zokdorv-sim"
  in_root /usr/bin/zokdorv-relay --help >/dev/null || fail "zokdorv-relay --help"
  local desktop="$root/usr/share/applications/org.zokdorv.ZokDorv.desktop" program
  desktop-file-validate "$desktop" || fail "desktop entry"
  # The menu entry's command is found on the PATH Debian gives its users.
  program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  [[ -x "$root/usr/games/$program" || -x "$root/usr/bin/$program" ]] || fail "menu entry runs $program, not installed"
  local metainfo="$root/usr/share/metainfo/org.zokdorv.ZokDorv.metainfo.xml"
  appstreamcli validate --no-net --pedantic "$metainfo" >/dev/null ||
    { appstreamcli validate --no-net --pedantic "$metainfo"; fail "metainfo"; }
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "metainfo names no license"
  [[ -f "$root/usr/share/icons/hicolor/scalable/apps/org.zokdorv.ZokDorv.svg" ]] || fail "icon"
  [[ -f "$root/usr/share/zokdorv/manual/manual-en.html" ]] || fail "manual"
  local page
  for page in man6/zokdorv.6.gz man6/zokdorv-sim.6.gz man1/zokdorv-relay.1.gz; do
    [[ -f "$root/usr/share/man/$page" ]] || fail "manual page $page"
  done
  local package
  for package in zokdorv zokdorv-relay; do
    grep -q '^License: Expat' "$root/usr/share/doc/$package/copyright" || fail "$package: copyright file"
    # The changelog's newest entry is the version the package carries.
    [[ "$(zcat "$root/usr/share/doc/$package/changelog.Debian.gz" | head -1)" == "zokdorv ($version) "* ]] ||
      fail "$package: changelog.Debian.gz does not start with version $version"
  done
  [[ -f "$root/usr/lib/systemd/system/zokdorv-relay.service" || -f "$root/lib/systemd/system/zokdorv-relay.service" ]] ||
    fail "unit"
  in_root getent passwd zokdorv-relay >/dev/null || fail "no system user"
  [[ "$(in_root stat -c %U /var/lib/zokdorv-relay)" == zokdorv-relay ]] || fail "data folder owner"
  if compgen -G "$root/etc/systemd/system/*.wants/zokdorv-relay.service" >/dev/null; then
    fail "service enabled on install"
  fi
}

# After removing: the relay's data stays.
check_removed() {
  [[ -d "$root/var/lib/zokdorv-relay" ]] || fail "remove deleted the relay's data"
}

# After purging: no file of the packages, no data folder, no system user or group.
check_purged() {
  local left="" f
  for f in $(package_files "$1" "$2"); do [[ -e "$root$f" || -L "$root$f" ]] && left+=" $f"; done
  [[ -z "$left" ]] || fail "left behind:$left"
  [[ ! -e "$root/var/lib/zokdorv-relay" ]] || fail "relay data folder left after purge"
  ! in_root getent passwd zokdorv-relay >/dev/null || fail "system user left after purge"
  ! in_root getent group zokdorv-relay >/dev/null || fail "system group left after purge"
}
