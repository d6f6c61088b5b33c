#!/usr/bin/env bash
# slowhttptest against the host: slowloris, slow body and slow read, each at
# 1,000 connections for ATTACK_SECONDS (40), while a normal client from
# another address fetches a file and an extension page every 100 ms. Passes
# when the host still runs, every probe got 200, and the probes took under
# 100 ms (all but one in a hundred; the slowest is printed).
#
#   slow_attacks.sh ISAPIHOST ECHO_EXTENSION
set -euo pipefail
host_binary=$1
echo_extension=$2
seconds=${ATTACK_SECONDS:-40}

work=$(mktemp -d)
host_pid=
cleanup() {
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null && wait "$host_pid" 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] && cp -r "$work"/*.out "$KEEP_WORK"/ 2>/dev/null; rm -rf "$work"
}
trap cleanup EXIT
ulimit -n 16384 2>/dev/null || ulimit -n "$(ulimit -Hn)"

mkdir -p "$work/site/qornarchiv"
echo "plain text" >"$work/site/qornarchiv/notes.txt"
head -c 2000000 /dev/zero | tr '\0' 'x' >"$work/site/qornarchiv/big.bin"

# Per-client limit raised: the attack comes from one address, and the point is
# to hold a thousand connections, not to be turned away at the 129th.
"$host_binary" --listen 127.0.0.1:0 --site "$work/site" --extension "/echo=$echo_extension" \
  --access-log /dev/null --max-connections 8192 --max-connections-per-client 8192 2>"$work/stderr" &
host_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$work/stderr" && break; sleep 0.1; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/stderr" | head -1)
[ -n "$port" ] || { echo "host did not start"; cat "$work/stderr"; exit 1; }
base="http://127.0.0.1:$port"

probe() {  # until the file $work/stop exists: one file and one page every 100 ms
  while [ ! -e "$work/stop" ]; do
    for target in /qornarchiv/notes.txt "/echo?echo"; do
      curl -s -o /dev/null --interface 127.0.0.2 --max-time 5 -w '%{http_code} %{time_total}\n' "$base$target" \
        >>"$work/probes" || echo "000 5" >>"$work/probes"
    done
    sleep 0.1
  done
}

failed=0
attack() {
  local name=$1
  shift
  rm -f "$work/stop" "$work/probes"
  probe &
  local prober=$!
  slowhttptest -c 1000 -r 250 -l "$seconds" -p 3 "$@" >"$work/$name.out" 2>&1 || true
  touch "$work/stop"
  wait "$prober"
  kill -0 "$host_pid" 2>/dev/null || { echo "$name: the host died"; cat "$work/stderr"; exit 1; }
  local count bad slow slowest
  count=$(wc -l <"$work/probes")
  bad=$(awk '$1 != 200' "$work/probes" | wc -l)
  slow=$(awk '$2 >= 0.1' "$work/probes" | wc -l)
  slowest=$(sort -k2 -n "$work/probes" | tail -1 | cut -d' ' -f2)
  local held
  held=$(sed 's/\x1b\[[0-9;]*[a-zA-Z]//g' "$work/$name.out" | grep -o 'connected: *[0-9]*' | awk '{print $2}' |
    sort -n | tail -1)
  echo "$name: $count probes, $bad not 200, $slow at 100 ms or more, slowest ${slowest}s; most connections held ${held:-?}"
  if [ "$bad" -gt 0 ] || [ $((slow * 100)) -gt "$count" ]; then failed=1; fi
}

attack slowloris -H -i 5 -u "$base/qornarchiv/notes.txt"
# slowhttptest sends a foreign Referer, so its POST would be refused at once
# as cross-site; a GET with a body makes the host read it all the same.
attack slow-body -B -t GET -i 5 -s 8192 -u "$base/echo?echo"
attack slow-read -X -w 512 -y 1024 -n 2 -z 32 -k 3 -u "$base/qornarchiv/big.bin"

kill "$host_pid"
wait "$host_pid" && status=0 || status=$?
host_pid=
[ "$status" -eq 0 ] || { echo "the host exited with $status"; cat "$work/stderr"; exit 1; }
exit "$failed"
