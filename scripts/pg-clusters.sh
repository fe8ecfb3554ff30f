#!/usr/bin/env bash
# Runs throw-away PostgreSQL 15 servers for the tests: one data folder per cluster under DIR,
# reachable on a loopback TCP port with a password, tuned for speed rather than durability.
set -euo pipefail

PG_BIN=${PG_BIN:-/usr/lib/postgresql/15/bin}
START_TIMEOUT=30
me=${0##*/}

usage() {
  cat <<EOF
usage: $me COMMAND ARGS...
  start DIR NAME...   create and start a cluster in DIR/NAME for each NAME, write DIR/NAME.dsn
                      and print its line, in order of NAME:
                      postgresql://qel:PASSWORD@127.0.0.1:PORT/qel
  stop DIR            stop every cluster under DIR (immediate mode) and remove DIR
  halt DIR NAME       stop one cluster (fast mode), keep its files
  resume DIR NAME     start a halted cluster again on its port, wait until it is ready
  watch DIR PID       in the background, stop every cluster under DIR once process PID
                      has ended (for owners that may die without stopping them)
EOF
}
die() { echo "$me: $*" >&2; exit 1; }

# Any unexpected failure still names the cluster being worked on, in one line.
cur=""
set -o errtrace
trap 'echo "$me: ${cur:-${dir:-}}: failed: $BASH_COMMAND" >&2' ERR

# PostgreSQL refuses to run as root, so root hands every server command to the postgres user.
is_root() { [ "$(id -u)" -eq 0 ]; }
as_pg() { if is_root; then runuser -u postgres -- "$@"; else "$@"; fi; }

# The last lines of a log folded into one, so that errors stay on a single line.
log_tail() { tail -n 3 "$1" 2>/dev/null | tr '\n' '\t' | sed 's/\t$//; s/\t/ | /g'; }

# A refused connect means nobody listens. Another process may still grab the port before the
# server binds it; start_server then moves to a fresh port.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
random_port() {
  local p
  while :; do
    # Below the kernel's ephemeral range (32768+), so outgoing connections rarely hold it.
    p=$((15000 + (RANDOM * 32768 + RANDOM) % 17000))
    if [[ " ${taken[*]} " != *" $p "* ]] && port_free "$p"; then echo "$p"; return; fi
  done
}

# Starts the server of data folder $1 and waits until it accepts connections. With $2 = retry,
# a failure to bind the port moves the cluster to another port (up to 5 tries).
start_server() {
  local data=$1 tries=0 mark out
  while :; do
    mark=0; if [ -f "$data/log" ]; then mark=$(wc -l <"$data/log"); fi
    if out=$(as_pg "$PG_BIN/pg_ctl" start -w -t "$START_TIMEOUT" -D "$data" -l "$data/log" 2>&1); then
      return 0
    fi
    if [ "${2:-}" = retry ] && [ $((tries += 1)) -lt 5 ] &&
       tail -n +"$((mark + 1))" "$data/log" | grep 'could not create any TCP/IP sockets' >/dev/null; then
      echo "port = $(random_port)" | as_pg tee "$data/port.conf" >/dev/null
      continue
    fi
    # A server that timed out may still be coming up: do not leave it behind.
    as_pg "$PG_BIN/pg_ctl" stop -m immediate -D "$data" >/dev/null 2>&1 || true
    if [[ $out == *"did not start in time"* ]]; then out="not accepting connections after ${START_TIMEOUT}s"
    else out="server failed to start"; fi
    die "$cur: $out; log: $(log_tail "$data/log")"
  done
}

# Stops the server of data folder $1 in mode $2; nothing to do when it is not running.
stop_server() {
  if as_pg "$PG_BIN/pg_ctl" status -D "$1" >/dev/null 2>&1; then
    as_pg "$PG_BIN/pg_ctl" stop -w -m "$2" -D "$1" >/dev/null
  fi
}

start_one() {
  local data="$dir/$cur" pwfile="$dir/.$cur.pw" out port
  mkdir -m 700 "$data"
  (umask 077 && echo "$password" >"$pwfile")
  if is_root; then chown postgres: "$data" "$pwfile"; fi
  # --no-sync: flushing a throw-away cluster to disk costs seconds and buys nothing.
  out=$(as_pg "$PG_BIN/initdb" -D "$data" -U qel --pwfile="$pwfile" --auth-local=trust --no-sync \
          --auth-host=scram-sha-256 -E UTF8 "${locale_opt[@]}" 2>&1) ||
    die "$cur: initdb failed: $(tail -n 1 <<<"$out")"
  rm -f "$pwfile"
  # Replaces initdb's rules: no ::1, no replication lines, passwords on TCP only.
  printf 'local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\n' |
    as_pg tee "$data/pg_hba.conf" >/dev/null
  # The port sits in its own file so that a retry can change it and resume keeps it.
  echo "port = $1" | as_pg tee "$data/port.conf" >/dev/null
  as_pg tee -a "$data/postgresql.conf" >/dev/null <<EOF
include 'port.conf'
listen_addresses = '127.0.0.1'
unix_socket_directories = '${data//\'/\'\'}'
fsync = off
synchronous_commit = off
full_page_writes = off
shared_buffers = 64MB
max_connections = 60
log_min_messages = warning
logging_collector = off
EOF
  start_server "$data" retry
  port=$(sed -n 's/^port = //p' "$data/port.conf")
  out=$(as_pg "$PG_BIN/createdb" -h "$data" -p "$port" -U qel -O qel qel 2>&1) ||
    die "$cur: createdb failed: $(tail -n 1 <<<"$out")"
  echo "postgresql://qel:$password@127.0.0.1:$port/qel" >"$dir/$cur.dsn"
}

cmd_start() {
  local names=("$@") name pids=() ports=() i failed=0 seen=" "
  for name in "$@"; do
    [[ $name =~ ^[A-Za-z0-9_-]+$ ]] || die "$name: cluster names are letters, digits, _ and -"
    [[ $seen != *" $name "* ]] || die "$name: named twice"
    [ ! -e "$dir/$name" ] || die "$name: $dir/$name already exists (use resume)"
    seen+="$name "
  done
  mkdir -p "$dir" 2>/dev/null || die "$1: cannot create $dir"
  dir=$(cd "$dir" && pwd -P)
  cd /  # the postgres user may not be allowed into the caller's folder
  if is_root; then
    id postgres >/dev/null 2>&1 || die "$1: no 'postgres' user to run the servers as root"
    # The postgres user must traverse every parent of DIR (mktemp -d makes mode 700 folders).
    local d="" part parts
    IFS=/ read -ra parts <<<"${dir#/}"
    for part in "${parts[@]}"; do d+="/$part"; as_pg test -x "$d" || chmod o+x "$d"; done
  fi
  password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
  locale_opt=(--no-locale)
  if locale -a 2>/dev/null | grep -iE '^c\.utf-?8$' >/dev/null; then locale_opt=(--locale=C.UTF-8); fi
  # Ports are chosen up front so that the parallel starts do not pick the same one.
  taken=()
  for name in "$@"; do ports+=("$(random_port)"); taken+=("${ports[-1]}"); done
  for i in "${!ports[@]}"; do (cur=${names[i]}; start_one "${ports[i]}") & pids+=($!); done
  for i in "${!pids[@]}"; do wait "${pids[i]}" || failed=1; done
  if [ "$failed" -ne 0 ]; then
    # Leave nothing running behind a failed start; the files stay for a look at the logs.
    for name in "$@"; do
      if [ -f "$dir/$name/PG_VERSION" ]; then stop_server "$dir/$name" immediate 2>/dev/null || true; fi
    done
    exit 1
  fi
  for name in "$@"; do cat "$dir/$name.dsn"; done
}

cmd_stop() {
  local data failed=0
  [ -d "$dir" ] || return 0
  for data in "$dir"/*/; do
    data=${data%/}
    [ -f "$data/PG_VERSION" ] || continue
    cur=$(basename "$data")
    stop_server "$data" immediate || { echo "$me: $cur: pg_ctl stop failed" >&2; failed=1; }
  done
  [ "$failed" -eq 0 ] || die "$dir: some clusters did not stop, kept the folder"
  rm -rf "$dir"
}

# Absolute paths from here on: server commands run from / (see cmd_start).
absolute() { if [ -d "$1" ]; then (cd "$1" && pwd -P); else echo "$1"; fi; }

case "${1:-}" in
  start) [ $# -ge 3 ] || { usage >&2; exit 2; }; dir=$2; shift 2; cmd_start "$@" ;;
  stop) [ $# -eq 2 ] || { usage >&2; exit 2; }; dir=$(absolute "$2"); cmd_stop ;;
  halt | resume)
    [ $# -eq 3 ] || { usage >&2; exit 2; }
    dir=$(absolute "$2") cur=$3
    cd /
    [ -f "$dir/$cur/PG_VERSION" ] || die "$cur: no cluster in $dir/$cur"
    if [ "$1" = halt ]; then stop_server "$dir/$cur" fast || die "$cur: pg_ctl stop failed"
    elif ! as_pg "$PG_BIN/pg_ctl" status -D "$dir/$cur" >/dev/null 2>&1; then start_server "$dir/$cur"; fi ;;
  watch)
    [ $# -eq 3 ] || { usage >&2; exit 2; }
    dir=$(absolute "$2") pid=$3 script=$(absolute "$(dirname "$0")")/$me
    # Detached from the caller's output, so that nothing waits on the watcher.
    (while kill -0 "$pid" 2>/dev/null; do sleep 1; done; bash "$script" stop "$dir") \
      </dev/null >/dev/null 2>&1 &
    ;;
  -h | --help) usage ;;
  *) usage >&2; exit 2 ;;
esac
