# A throw-away PostgreSQL cluster for the length of a script, sourced by scripts/test and
# bench/run:
#
#   source "$root/scripts/postgres-cluster.sh"
#   postgres_cluster_start "$root" [tcp]
#
# The cluster lives in a temporary folder that is removed when the script exits, also when
# a step fails or the run is interrupted. It listens on a Unix socket in its own folder, so
# that runs side by side never meet; with "tcp" also on 127.0.0.1, on a free port (for
# programs that only speak TCP, such as pgbench in the benchmarks). PostgreSQL refuses to
# run as root: then the cluster belongs to the postgres user the Debian package creates.
# Its superuser reaches it by peer authentication; the suite's roles
# (server/schema/postgres/roles.sql) and the owner of the test databases log in with random
# passwords kept in a libpq password file.
#
# Exports what the fixtures connect with (tests/support/server/DemoServer.h):
# VARSEL_TEST_POSTGRES (libpq keywords of the socket), PGUSER (the owner role) and
# PGPASSFILE; with "tcp" also VARSEL_TEST_POSTGRES_TCP_PORT.

postgres_cluster_stop() {
  if [ -n "${pg_dir:-}" ]; then
    if [ -f "$pg_dir/data/postmaster.pid" ]; then
      "${as_pg_user[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$pg_dir"
  fi
}

# A TCP port of 127.0.0.1 nobody listens on at the moment.
postgres_free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The suite's roles and the owner of the test databases on the server at the socket folder
# and port, with random passwords that only the libpq password file keeps.
postgres_create_roles() {
  local root="$1" socket="$2" port="$3" pgpass="$4"
  password() { head -c 24 /dev/urandom | base64 | tr -d '/+='; }
  export VARSEL_LECTURA_PASSWORD="$(password)" VARSEL_ESCRITURA_PASSWORD="$(password)"
  export VARSEL_SERVIDOR_PASSWORD="$(password)" VARSEL_PROPIETARIO_PASSWORD="$(password)"
  {
    cat "$root/server/schema/postgres/roles.sql"
    echo '\getenv propietario_password VARSEL_PROPIETARIO_PASSWORD'
    echo "CREATE ROLE varsel_propietario LOGIN CREATEDB PASSWORD :'propietario_password';"
  } | "${as_pg_user[@]}" "$pg_bin/psql" -h "$socket" -p "$port" -U "$pg_user" -d postgres -X -q -v ON_ERROR_STOP=1 -f -
  (
    umask 077
    local role variable
    for role in lectura escritura servidor propietario; do
      variable="VARSEL_${role^^}_PASSWORD"
      echo "*:*:*:varsel_$role:${!variable}"
    done >"$pgpass"
  )
  unset VARSEL_LECTURA_PASSWORD VARSEL_ESCRITURA_PASSWORD VARSEL_SERVIDOR_PASSWORD VARSEL_PROPIETARIO_PASSWORD
}

postgres_cluster_start() {
  local root="$1" tcp="${2:-}"
  pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
  if [ ! -x "$pg_bin/initdb" ]; then
    echo "$(basename "$0"): the PostgreSQL server programs are missing (Debian package postgresql)" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    pg_user=postgres
    as_pg_user=(runuser -u postgres --)
  else
    pg_user="$(id -un)"
    as_pg_user=()
  fi
  pg_dir="$(mktemp -d "${TMPDIR:-/tmp}/varsel-pg.XXXXXX")"
  trap postgres_cluster_stop EXIT
  trap 'exit 130' INT TERM
  chmod 700 "$pg_dir"
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$pg_dir"
  fi

  "${as_pg_user[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U "$pg_user" --encoding=UTF8 --locale=C.UTF-8 \
    --auth-local=peer --auth-host=reject >"$pg_dir/initdb.log"
  # Everyone but the superuser shows a password; a throw-away cluster needs no durability.
  printf 'local all %s peer\nlocal all all scram-sha-256\n' "$pg_user" >"$pg_dir/data/pg_hba.conf"
  local port=5432 listen=''
  if [ "$tcp" = tcp ]; then
    port="$(postgres_free_port)"
    listen=127.0.0.1
    printf 'host all all 127.0.0.1/32 scram-sha-256\n' >>"$pg_dir/data/pg_hba.conf"
    export VARSEL_TEST_POSTGRES_TCP_PORT="$port"
  fi
  local options="-c listen_addresses='$listen' -c unix_socket_directories='$pg_dir' -c port=$port -c max_connections=300"
  options+=" -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  if ! "${as_pg_user[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -s -o "$options" start; then
    cat "$pg_dir/server.log" >&2
    exit 1
  fi

  postgres_create_roles "$root" "$pg_dir" "$port" "$pg_dir/pgpass"

  export VARSEL_TEST_POSTGRES="host=$pg_dir port=$port"
  export PGUSER=varsel_propietario PGPASSFILE="$pg_dir/pgpass"
}
