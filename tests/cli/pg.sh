#!/usr/bin/env bash
# qel pg load and qel search on PostgreSQL: one table and three shards answer as the files do,
# an interrupted load leaves the old table, a halted shard is named, bad input fails in a line.
set -euo pipefail
QEL_BUILD_DIR=${QEL_BUILD_DIR:-$(dirname "$QEL")}
QEL_SOURCE_DIR=${QEL_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
clusters="$QEL_SOURCE_DIR/scripts/pg-clusters.sh" demo="$QEL_BUILD_DIR/demo/poems"
dir=$(mktemp -d) pg=$(mktemp -d /dev/shm/qel-pg.XXXXXX) loader=""
cleanup() {
  if [ -n "$loader" ]; then kill -9 "$loader" 2>/dev/null || true; fi
  "$clusters" stop "$pg" >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# Faults in what qel answers are collected, so that one run reports all of them.
failed=0
bad() { echo "pg.sh: FAIL: $*" >&2; failed=1; }
fails() {  # fails CODE PATTERN ARGS...: qel exits CODE (nz: any error), one line naming PATTERN
  local want=$1 pattern=$2 code=0
  shift 2
  "$QEL" "$@" >/dev/null 2>"$dir/err" || code=$?
  [ "$code" = "$want" ] || { [ "$want" = nz ] && [ "$code" != 0 ]; } || bad "exit $code, not $want: $*"
  grep -qF -- "$pattern" "$dir/err" || bad "no '$pattern' in: $(cat "$dir/err")"
  [ "$(wc -l <"$dir/err")" = 1 ] || bad "not one line: $(cat "$dir/err")"
  ! grep -qF -e "$pw" -e wrongpass "$dir/err" || bad "a password shown: $(cat "$dir/err")"
}

# A coordinator and three shards.
"$clusters" start "$pg" coord s1 s2 s3 >"$dir/dsn"
mapfile -t dsn <"$dir/dsn"
C=${dsn[0]} shards=(--shard "${dsn[1]}" --shard "${dsn[2]}" --shard "${dsn[3]}")
pw=${C#postgresql://qel:} && pw=${pw%%@*}
port() { local p=${1##*:}; echo "${p%%/*}"; }
addr="postgresql://qel@127.0.0.1:$(port "$C")/qel"
# The "(N ms)" of the summary line and the "ms" of the JSON summary vary between runs; hits
# in PostgreSQL have no record file offset.
search() { "$QEL" search "$@" 2>&1 | sed -E 's/ \([0-9.]+ ms\)$//; s/"ms":[0-9.e+-]+,//; s/"offset":[0-9]+,//'; }

# Loads print the address without the password.
records=$("$QEL" search --json --lib "$demo" 月 | tail -1 | python3 -c 'import json,sys; print(json.load(sys.stdin)["records"])')
bytes=$(stat -c %s "$demo.mrf") old=$("$QEL" search --count --lib "$demo" 月)
out=$("$QEL" pg load "$demo" --dsn "$C" --table poems)
[[ $out =~ ^"$addr?table=poems: $records records, $bytes bytes of records ("[0-9.]+" s)"$ ]] || bad "load: $out"
out=$("$QEL" pg load "$demo" --dsn "$C" "${shards[@]}" --table sharded)
[[ $out =~ ^"$addr?table=sharded: $records records, $bytes bytes of records on 3 shards ("[0-9.]+" s)"$ ]] ||
  bad "sharded load: $out"
# The printed address is what a user searches, with the password from the environment.
[ "$(PGPASSWORD=$pw "$QEL" search --count --lib "$addr?table=sharded" 月)" = "$old" ] ||
  bad "the printed address does not search"
# libpq's keyword form is accepted too, and gives the same address.
kw="host=127.0.0.1 port=$(port "$C") user=qel password=$pw dbname=qel"
out=$("$QEL" pg load "$demo" --dsn "$kw" --table kw)
[[ $out == "$addr?table=kw: $records records,"* ]] || bad "keyword DSN load printed: $out"
[ "$("$QEL" search --count --lib "$kw table=kw" 月)" = "$old" ] || bad "a keyword address does not search"
fails nz "add table=NAME" search --lib "$kw" 月
# Commands that take a library's base show its fields or refuse the address, without the
# password.
[ "$("$QEL" --json fields "$kw table=kw")" = "$("$QEL" --json fields "$demo")" ] ||
  bad "qel fields of the table differs from the files'"
fails nz "qel pg load" index "$C?table=kw"
fails nz "qel pg load" index "$kw table=kw"

# Every kind of expression, every output form: the files' answer. One fault tends to show in
# every expression, so each form and table names its first difference and lists the rest.
declare -A differs
for e in '月' '月 AND 李白/作者' '春 OR 秋' '春 SUB 秋' 'NOT 春' '明月 NEAR 故乡' '明月 ORDER 故乡' \
  '明月 PARA 故乡' '>=8/lines' '[4,8)/句数' '<>4/lines' '唐诗三百首/出处' '论语/keyword' \
  '(春 OR 秋) AND >=8/句数 AND 宋词一百首/出处' '花/title,keyword' 'qqqq'; do
  # Whole listings where they are short: over the shards each listed record costs a while.
  hows=(--count '--limit 0' '--json --limit 0')
  [ "$("$QEL" search --count --lib "$demo" "$e" || true)" -le 300 ] || hows=(--count '--limit 10')
  for how in "${hows[@]}"; do
    want=$(search $how --lib "$demo" "$e")
    for t in poems sharded; do
      got=$(search $how --lib "$C?table=$t" "$e")
      [ "$got" != "$want" ] || continue
      if [ -z "${differs[$how $t]:-}" ]; then
        bad "search $how on $t differs from the files, first for '$e':"
        awk 'NR == FNR { a[FNR] = $0; next } a[FNR] != $0 { print "  pg:    " a[FNR] "\n  files: " $0; exit }' \
          <(echo "$got") <(echo "$want") >&2
      fi
      differs[$how $t]+=" '$e'"
    done
  done
done
for k in "${!differs[@]}"; do echo "pg.sh: search $k differs for${differs[$k]}" >&2; done

# Loads killed at different moments leave the table as it was. The new library (8 MB) takes
# seconds to load.
python3 - >"$dir/big.csv" <<'EOF'
import random
r, chars = random.Random(7), "春夏秋冬山水云月风花雪夜江河湖海天地日星人家门前东西南北上下"
words = lambda lo, hi: "".join(r.choices(chars, k=r.randint(lo, hi)))
print("title,author,text,lines")
for i in range(25000):
    k = r.randint(2, 12)
    print('"%s%d",%s,"%s",%d' % (words(4, 4), i, r.choice(["李白", "杜甫"]), "\n".join(words(5, 30) for _ in range(k)), k))
EOF
"$QEL" mklib --out "$dir/big" "$dir/big.csv" >/dev/null
new=$("$QEL" search --count --lib "$dir/big" 月)
count() { "$QEL" search --count --lib "$C?table=$1" 月 2>&1 || true; }
over() { if [ "$1" = sharded ]; then echo "${shards[@]}"; fi; }
killed() {  # killed TABLE WHEN [THEN]: the loader, killed when WHEN returns, leaves TABLE as it was
  local code=0
  # A simple command in the background: $! is the loader itself, not a subshell.
  "$QEL" pg load "$dir/big" --dsn "$C" $(over "$1") --table "$1" >/dev/null 2>&1 &
  loader=$!
  $2
  kill -9 "$loader"
  { wait "$loader"; } 2>/dev/null || code=$?
  loader=""
  ${3:-}
  [ "$code" = 137 ] || bad "the load of $1 ended (exit $code) before the kill at '$2'"
  [ "$(count "$1")" = "$old" ] || bad "after a kill at '$2' $1 answers $(count "$1"), not $old"
}
# A search during the load still sees the old table.
half() { sleep 0.6; [ "$(count poems)" = "$old" ] || bad "a search during the load: $(count poems)"; }
for at in 0.2 0.5 1; do killed poems "sleep $at"; done
killed poems half
until_seen() {  # until_seen DSN WHERE: polls pg_stat_activity while the loader runs
  until [ "$(psql "$1" -Atc "select count(*) from pg_stat_activity where $2")" -ge 1 ]; do
    kill -0 "$loader" 2>/dev/null || return 0; sleep 0.05
  done
}
copying() { until_seen "${dsn[2]}" "query like 'COPY%' and state = 'active'"; }
killed sharded copying
# After the shards commit, while the coordinator waits for a reader to let go of the table.
# The killed loader's backend still queues for the lock ahead of later searches: the reader
# leaves before the table is searched.
reading() { until_seen "$C" "wait_event_type = 'Lock'"; }
leave() {
  psql "$C" -Atc "select pg_terminate_backend(pid) from pg_stat_activity where application_name = 'reader'" >/dev/null
  wait "$reader" || true
}
PGAPPNAME=reader psql "$C" -qc 'begin' -c 'lock table sharded in access share mode' -c 'select pg_sleep(60)' \
  >/dev/null 2>&1 &
reader=$!
killed sharded reading leave
# Ctrl-C stops a search or a load on the server too: exit 130 at once, no statement left
# running there, no table left behind. In a database of its own, strpos takes a second a
# row, which keeps a search of three characters busy on the server.
psql "$C" -qc "create database slowdb"
S=${C%/qel}/slowdb
psql "$S" -qc "create function public.strpos(text, text) returns int language sql
  as 'select pg_catalog.strpos(\$1, \$2) from pg_sleep(1)'" \
  -c "alter database slowdb set search_path = public, pg_catalog"
"$QEL" pg load "$demo" --dsn "$S" --table poems >/dev/null
interrupted() {  # interrupted WHEN ARGS...: qel, sent SIGINT when WHEN returns, ends at once
  local when=$1 code=0 start
  shift
  "$QEL" "$@" >/dev/null 2>"$dir/err" &
  loader=$!
  $when
  start=$SECONDS
  kill -INT "$loader"
  wait "$loader" || code=$?
  loader=""
  { [ "$code" = 130 ] && grep -q cancelled "$dir/err"; } || bad "Ctrl-C on qel $1: exit $code, $(cat "$dir/err")"
  [ $((SECONDS - start)) -le 3 ] || bad "Ctrl-C on qel $1 took $((SECONDS - start)) s"
  n=$(psql "$S" -Atc "select count(*) from pg_stat_activity where state = 'active' and pid <> pg_backend_pid()")
  [ "$n" = 0 ] || bad "after Ctrl-C on qel $1, $n statements still run on the server"
}
searching() { until_seen "$S" "query like '%strpos%' and state = 'active' and pid <> pg_backend_pid()"; }
interrupted searching search --count --lib "$S?table=poems" 明月光
building() { until_seen "$S" "query like 'CREATE INDEX%' and state = 'active'"; }
interrupted building pg load "$dir/big" --dsn "$S" --table big
n=$(psql "$S" -Atc "select count(*) from pg_class where relname like 'big%'")
[ "$n" = 0 ] || bad "a load stopped by Ctrl-C left $n tables"

# A full load replaces the table and leaves one generation on each server.
for t in poems sharded; do
  "$QEL" pg load "$dir/big" --dsn "$C" $(over $t) --table $t >/dev/null
  [ "$(count $t)" = "$new" ] || bad "after a full load $t answers $(count $t), not $new"
done
for s in 1 2 3; do
  n=$(psql "${dsn[s]}" -Atc "select count(*) from pg_tables where tablename like 'sharded\_g%'")
  [ "$n" = 1 ] || bad "shard s$s holds $n tables sharded_g..."
done
n=$(psql "$C" -Atc "select count(*) from pg_class where relname like 'sharded\_g%' and relkind = 'f'")
[ "$n" = 3 ] || bad "the coordinator holds $n foreign partitions"

# A halted shard fails the search in one line naming it, soon; back, the same answer.
before=$(search --lib "$C?table=sharded" '春 NEAR 月')
"$clusters" halt "$pg" s2
start=$SECONDS code=0
"$QEL" search --lib "$C?table=sharded" '春 NEAR 月' >/dev/null 2>"$dir/err" || code=$?
[ "$code" = 3 ] && [ "$(wc -l <"$dir/err")" = 1 ] && grep -qF "$(port "${dsn[2]}")" "$dir/err" ||
  bad "a halted shard: exit $code, $(cat "$dir/err")"
[ $((SECONDS - start)) -le 12 ] || bad "a halted shard took $((SECONDS - start)) s to fail"
"$clusters" resume "$pg" s2
[ "$(search --lib "$C?table=sharded" '春 NEAR 月')" = "$before" ] || bad "after resume, another answer"

# Bad input.
fails 2 --dsn pg load "$demo"
fails 1 Bad-Name pg load "$demo" --dsn "$C" --table Bad-Name
fails 3 "127.0.0.1:$(port "$C")" pg load "$demo" --dsn "${C/$pw/wrongpass}" --table poems
free=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
fails 3 "127.0.0.1:$free" pg load "$demo" --dsn "postgresql://qel:wrongpass@127.0.0.1:$free/qel" --table poems
fails nz "?table=" search --lib "$C" 月
fails nz "qel pg load" search --lib "$C?table=never" 月

[ "$failed" = 0 ] && echo "pg: ok"
