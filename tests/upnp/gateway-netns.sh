#!/usr/bin/env bash
# Runs a command in a private "LAN" network namespace behind a real UPnP Internet gateway: Debian's
# miniupnpd in a gateway namespace of its own. The namespaces carry this run's PID in their names,
# so parallel runs never meet, and everything made here goes again on exit, also on failure.
# No UPnP traffic leaves these namespaces: the LAN namespace has no other link.
#
#   gateway-netns.sh [--no-daemon] COMMAND [ARGS...]
#
# The command runs as root inside the LAN namespace (10.77.0.2) with
#   UPNP_GATEWAY_NETNS  the gateway namespace, to look at the daemon's rules
#   UPNP_EXTERNAL_IP    the external address the daemon reports
#   UPNP_GATEWAY_PORT   the daemon's HTTP port (unset with --no-daemon)
# Exit status: the command's; 77 (skipped) when namespaces cannot be made here.
set -euo pipefail

daemon=1
if [[ "${1:-}" == --no-daemon ]]; then daemon=0; shift; fi
[[ $# -gt 0 ]] || { echo "usage: $0 [--no-daemon] COMMAND [ARGS...]" >&2; exit 2; }

skip() { echo "SKIPPED: $*: the UPnP gateway tests need root and network namespaces" >&2; exit 77; }
[[ $(id -u) -eq 0 ]] || skip "not root"
for tool in ip nft; do command -v "$tool" >/dev/null || skip "'$tool' is missing (bash scripts/setup.sh installs it)"; done
miniupnpd=/usr/sbin/miniupnpd
[[ $daemon -eq 0 || -x $miniupnpd ]] || skip "miniupnpd is missing (bash scripts/setup.sh installs it)"

prefix="zdu$$"
gw="$prefix-gw" lan="$prefix-lan" isp="$prefix-isp"
external_ip=11.22.33.44  # a public-looking address that is never assigned or routed anywhere
http_port=5000
state=$(mktemp -d)
daemon_pid=""
made=()

cleanup() {
  local status=$?
  if [[ -n $daemon_pid ]]; then
    kill "$daemon_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$daemon_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$daemon_pid" 2>/dev/null || true
  fi
  # Only the namespaces this run made; deleting them removes their links too.
  for ns in "${made[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
  if [[ $status -ne 0 && $status -ne 77 && -s $state/miniupnpd.log ]]; then
    echo "--- miniupnpd log (last lines)" >&2; tail -n 30 "$state/miniupnpd.log" >&2
  fi
  rm -rf "$state"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

for ns in "$gw" "$lan" "$isp"; do
  ip netns add "$ns" 2>/dev/null || skip "cannot make network namespaces"
  made+=("$ns")
done

# LAN link: gateway 10.77.0.1 <-> game 10.77.0.2; WAN link: gateway <-> a stand-in ISP.
ip link add "$prefix-li" netns "$gw" type veth peer name "$prefix-lc" netns "$lan"
ip link add wan0 netns "$gw" type veth peer name isp0 netns "$isp"
ip -n "$gw" addr add 10.77.0.1/24 dev "$prefix-li"
ip -n "$gw" addr add 203.0.113.1/24 dev wan0
ip -n "$lan" addr add 10.77.0.2/24 dev "$prefix-lc"
ip -n "$isp" addr add 203.0.113.2/24 dev isp0
for ns in "$gw" "$lan" "$isp"; do ip -n "$ns" link set lo up; done
ip -n "$gw" link set "$prefix-li" up
ip -n "$gw" link set wan0 up
ip -n "$lan" link set "$prefix-lc" up
ip -n "$isp" link set isp0 up
# The LAN has no default route: the search's multicast and broadcast need one.
ip -n "$lan" route add 239.0.0.0/8 dev "$prefix-lc"
ip -n "$lan" route add 255.255.255.255/32 dev "$prefix-lc"
ip netns exec "$gw" sysctl -qw net.ipv4.ip_forward=1

# The tables and chains miniupnpd's nftables backend expects to find.
ip netns exec "$gw" nft -f - <<'NFT'
table inet filter {
  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd; }
  chain miniupnpd { }
  chain prerouting { type nat hook prerouting priority -100; policy accept; jump prerouting_miniupnpd; }
  chain postrouting { type nat hook postrouting priority 100; policy accept; jump postrouting_miniupnpd; }
  chain prerouting_miniupnpd { }
  chain postrouting_miniupnpd { }
}
NFT

if [[ $daemon -eq 1 ]]; then
  cat >"$state/miniupnpd.conf" <<CONF
ext_ifname=wan0
ext_ip=$external_ip
listening_ip=$prefix-li
http_port=$http_port
enable_upnp=yes
enable_natpmp=no
secure_mode=no
ipv6_disable=yes
force_igd_desc_v1=yes
system_uptime=no
clean_ruleset_interval=0
uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b
allow 1024-65535 10.77.0.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
CONF
  # 'ip netns exec' replaces itself with the daemon, so $! is the daemon's PID.
  ip netns exec "$gw" "$miniupnpd" -d -f "$state/miniupnpd.conf" -P "$state/miniupnpd.pid" \
    >"$state/miniupnpd.log" 2>&1 </dev/null &
  daemon_pid=$!
  up=0
  for _ in $(seq 100); do  # at most 10 s for its HTTP port
    if ip netns exec "$gw" ss -Hltn "sport = :$http_port" | grep -q .; then up=1; break; fi
    kill -0 "$daemon_pid" 2>/dev/null || break
    sleep 0.1
  done
  [[ $up -eq 1 ]] || { echo "miniupnpd did not come up" >&2; exit 1; }
  export UPNP_GATEWAY_PORT=$http_port
fi

export UPNP_GATEWAY_NETNS="$gw" UPNP_EXTERNAL_IP="$external_ip"
set +e
ip netns exec "$lan" "$@"
status=$?
set -e
exit "$status"
