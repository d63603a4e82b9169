#!/bin/bash
# A throw-away PostgreSQL primary with a streaming standby, for the tests and benchmarks
# that take a database server down: they cannot do that to the cluster the other tests
# share. Each step is one call:
#
#   postgres_pair.sh start DIR ROOT    primary and standby (pg_basebackup -R) under DIR, the
#                                      suite's roles (ROOT/server/schema/postgres/roles.sql)
#                                      and an owner of test databases; prints what a client
#                                      needs as NAME=VALUE lines
#   postgres_pair.sh caught-up DIR     waits until the standby has replayed all the primary wrote
#   postgres_pair.sh stop-primary DIR  stops the primary (fast shutdown)
#   postgres_pair.sh promote DIR       promotes the standby, once it has all a stopped primary
#                                      wrote, and waits until it takes writes
#   postgres_pair.sh remove DIR        stops whatever still runs and removes DIR
#
# Both servers listen on Unix sockets in DIR only (DIR/primary-socket, DIR/standby-socket,
# port 5432). PostgreSQL refuses to run as root: then they belong to the postgres user.
set -euo pipefail
source "$(dirname "$0")/../../../scripts/postgres-cluster.sh"

step="$1" dir="$2"
pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [ "$(id -u)" -eq 0 ]; then
  pg_user=postgres
  as_pg_user=(runuser -u postgres --)
else
  pg_user="$(id -un)"
  as_pg_user=()
fi
primary_socket="$dir/primary-socket"
standby_socket="$dir/standby-socket"

as_superuser() { # socket, then psql arguments
  local socket="$1"
  shift
  "${as_pg_user[@]}" "$pg_bin/psql" -h "$socket" -p 5432 -U "$pg_user" -d postgres -X -q -A -t -v ON_ERROR_STOP=1 "$@"
}

start_server() { # data folder, socket folder
  local options="-c listen_addresses='' -c unix_socket_directories='$2' -c port=5432 -c max_connections=300"
  options+=" -c fsync=off -c full_page_writes=off -c wal_level=replica -c max_wal_senders=4 -c hot_standby=on"
  if ! "${as_pg_user[@]}" "$pg_bin/pg_ctl" -D "$1" -l "$1.log" -w -s -o "$options" start; then
    cat "$1.log" >&2
    exit 1
  fi
}

case "$step" in
start)
  root="$3"
  mkdir -p "$dir" "$primary_socket" "$standby_socket"
  chmod 700 "$dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres: "$dir"
  fi
  "${as_pg_user[@]}" "$pg_bin/initdb" -D "$dir/primary" -U "$pg_user" --encoding=UTF8 --locale=C.UTF-8 \
    --auth-local=peer --auth-host=reject >"$dir/initdb.log"
  printf 'local all %s peer\nlocal replication %s peer\nlocal all all scram-sha-256\n' "$pg_user" "$pg_user" \
    >"$dir/primary/pg_hba.conf"
  start_server "$dir/primary" "$primary_socket"

  postgres_create_roles "$root" "$primary_socket" 5432 "$dir/pgpass"
  # The standby copies the primary, roles and settings included, and follows it.
  "${as_pg_user[@]}" "$pg_bin/pg_basebackup" -h "$primary_socket" -p 5432 -U "$pg_user" -D "$dir/standby" -R -X stream
  start_server "$dir/standby" "$standby_socket"
  echo "PRIMARY=host=$primary_socket port=5432"
  echo "STANDBY=host=$standby_socket port=5432"
  echo "PGPASSFILE=$dir/pgpass"
  echo "PGUSER=varsel_propietario"
  ;;
caught-up)
  written="$(as_superuser "$primary_socket" -c 'SELECT pg_current_wal_lsn()')"
  until [ "$(as_superuser "$standby_socket" -c "SELECT pg_last_wal_replay_lsn() >= '$written'::pg_lsn")" = t ]; do
    sleep 0.05
  done
  ;;
stop-primary)
  "${as_pg_user[@]}" "$pg_bin/pg_ctl" -D "$dir/primary" -m fast -w -s stop
  ;;
promote)
  # A switchover loses nothing: the standby has replayed the stopped primary's shutdown
  # checkpoint before it takes over. (A promotion cuts off what it had not received yet:
  # with asynchronous streaming, a commit the primary confirmed just before it stopped.)
  if [ ! -f "$dir/primary/postmaster.pid" ]; then
    last="$("${as_pg_user[@]}" "$pg_bin/pg_controldata" -D "$dir/primary" | sed -n 's/^Latest checkpoint location: *//p')"
    until [ "$(as_superuser "$standby_socket" -c "SELECT pg_last_wal_replay_lsn() >= '$last'::pg_lsn")" = t ]; do
      sleep 0.05
    done
  fi
  "${as_pg_user[@]}" "$pg_bin/pg_ctl" -D "$dir/standby" -w -s promote
  until [ "$(as_superuser "$standby_socket" -c 'SELECT NOT pg_is_in_recovery()')" = t ]; do
    sleep 0.05
  done
  ;;
remove)
  for data in "$dir/primary" "$dir/standby"; do
    if [ -f "$data/postmaster.pid" ]; then
      "${as_pg_user[@]}" "$pg_bin/pg_ctl" -D "$data" -m immediate -w -s stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$dir"
  ;;
*)
  echo "$(basename "$0"): unknown step $step" >&2
  exit 2
  ;;
esac
