#!/usr/bin/env bash
# The Debian packages as an administrator meets them, in a throw-away Debian 12 root:
# built with cpack, lintian finds no error, both install with apt-get, the server starts
# as its unit's ExecStart runs it and under its unit's user, the installed batch program
# and the menu load the module from the menu's library folder and log in over the network,
# SIGTERM stops the server with 0, removing leaves only the settings and the data, and
# purging removes the settings.
#
#   DebianInstallTest.sh BUILD_DIR
#
# The root comes from debootstrap once and is kept as a tarball in
# $KPSLISTA_DEBOOTSTRAP_CACHE (else kpslista-debootstrap in the temporary folder), so
# that later runs unpack it in seconds; apt downloads into each root of its own, so that
# runs side by side never wait for one another.
set -euo pipefail
build="$(cd "$1" && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "Declared skip: making and entering a Debian root (debootstrap, chroot, mount) needs root"
  exit 0
fi

fail() { echo "FAILED: $*" >&2; exit 1; }
step() { echo "--- $* ($(date -u +%T))"; }

work="$(mktemp -d "${TMPDIR:-/tmp}/kpslista-packages.XXXXXX")"
root="$work/root"
server_pid=""
menu_pid=""
cleanup() {
  for pid in "$menu_pid" "$server_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  if mountpoint -q "$root/proc"; then umount -l "$root/proc"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# --- The packages ---------------------------------------------------------------------
step "cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
server_deb="$(ls "$work"/debs/varsel-appserver_*.deb)"
workstation_deb="$(ls "$work"/debs/varsel-workstation_*.deb)"

step "lintian"
lintian --fail-on error --tag-display-limit 0 "$server_deb" "$workstation_deb" 2>&1 | grep -v "^running with root" ||
  fail "lintian reports errors"

# --- A Debian 12 root ------------------------------------------------------------------
cache="${KPSLISTA_DEBOOTSTRAP_CACHE:-${TMPDIR:-/tmp}/kpslista-debootstrap}"
mkdir -p "$cache"
tarball="$cache/bookworm-minbase.tar"
# The mirror this machine's apt uses, so that the root is made from where the packages
# come from here; debootstrap's own default otherwise.
mirror="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)"
if [ -z "$mirror" ]; then
  mirror="$(awk '$1 == "deb" { print $2; exit }' /etc/apt/sources.list 2>/dev/null || true)"
fi
(
  flock 9
  if [ ! -s "$tarball" ]; then
    step "debootstrap (once; kept in $tarball)"
    debootstrap --variant=minbase bookworm "$work/fresh" ${mirror:+"$mirror"} >"$work/debootstrap.log" 2>&1 ||
      { tail -n 30 "$work/debootstrap.log"; exit 1; }
    rm -f "$work"/fresh/var/cache/apt/archives/*.deb
    tar -C "$work/fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
    rm -rf "$work/fresh"
  fi
) 9>"$cache/lock" || fail "debootstrap"
step "unpacking the root"
mkdir "$root"
tar -C "$root" -xf "$tarball"
mount -t proc proc "$root/proc"
# The root stands for a machine of its own: its name resolves, as a workstation's does.
cp /etc/resolv.conf /etc/hosts "$root/etc/"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  # With the updates of the release, which this machine built against.
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root "$@"; }
as_user() { local user="$1"; shift; chroot --userspec="$user:$user" "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
apt_in_root() { in_root env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o Dpkg::Use-Pty=0 "$@"; }

step "apt-get update; the packages' dependencies"
apt_in_root update >"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get update"; }
# What the two packages depend on and recommend, installed first, so that what is on disk before our
# packages can be told apart from what they leave behind.
dependencies="$(for deb in "$server_deb" "$workstation_deb"; do dpkg-deb -f "$deb" Depends Recommends; done |
  sed 's/^[A-Za-z-]*: //' |
  tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | sort -u | tr '\n' ' ')"
# shellcheck disable=SC2086
apt_in_root install --no-install-recommends $dependencies >>"$work/apt.log" 2>&1 ||
  { tail -n 20 "$work/apt.log"; fail "installing the dependencies"; }
in_root useradd --create-home --shell /bin/bash puesto

# Every file and folder of the root but those of apt, dpkg, the logs, the temporary
# folders and the workstation user's home.
snapshot() {
  (cd "$root" && find . -xdev \( -path ./proc -o -path ./var/cache/apt -o -path ./var/lib/apt -o -path ./var/lib/dpkg \
      -o -path ./var/log -o -path ./tmp -o -path ./var/tmp -o -path ./run -o -path ./var/cache/debconf \
      -o -path ./var/cache/ldconfig -o -path ./home/puesto \) -prune -o -print | sort)
}
snapshot >"$work/before"

# --- Installing both -------------------------------------------------------------------
step "apt-get install ./varsel-appserver ./varsel-workstation"
cp "$server_deb" "$workstation_deb" "$root/tmp/"
apt_in_root install "/tmp/$(basename "$server_deb")" "/tmp/$(basename "$workstation_deb")" >>"$work/apt.log" 2>&1 ||
  { tail -n 30 "$work/apt.log"; fail "apt-get install of the packages"; }
grep -q "^varsel:" "$root/etc/passwd" || fail "the package made no varsel account"
[ -f "$root/usr/share/varsel/ayuda/KPsLista/KPsLista.html" ] || fail "the workstation package has no manual"
[ "$(in_root stat -c %U /var/lib/varsel)" = varsel ] || fail "/var/lib/varsel is not the account's"

# --- The server as its unit runs it ----------------------------------------------------
unit="$root/lib/systemd/system/varsel-appserver.service"
exec_start="$(sed -n 's/^ExecStart=//p' "$unit")"
unit_user="$(sed -n 's/^User=//p' "$unit")"
config="$(sed -n 's/.*--config \([^ ]*\).*/\1/p' <<<"$exec_start")"
[ -n "$exec_start" ] && [ "$unit_user" = varsel ] && [ -f "$root$config" ] || fail "unit: '$exec_start' as '$unit_user'"

step "--check before there is a database"
# What an administrator does first: the database of a trial, an SQLite file in the
# account's folder, on a port of the loopback the test can find.
sed -i 's|^database = .*|database = sqlite:/var/lib/varsel/varsel.db|; s|^;listen = .*|listen = 127.0.0.1:0|' "$root$config"
if as_user "$unit_user" HOME=/var/lib/varsel /usr/bin/varsel-appserver --check --config "$config" >"$work/check.out" 2>&1; then
  cat "$work/check.out"; fail "--check passed without a database"
fi
grep -q "^error: no se pudo usar la base de datos" "$work/check.out" || { cat "$work/check.out"; fail "--check did not say why"; }

credential="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
as_user "$unit_user" HOME=/var/lib/varsel VARSEL_DEMO_CREDENTIAL="$credential" \
  /usr/bin/varsel-demodata --db /var/lib/varsel/varsel.db --scale 1 --credential-env VARSEL_DEMO_CREDENTIAL >/dev/null
as_user "$unit_user" HOME=/var/lib/varsel /usr/bin/varsel-appserver --check --config "$config" >"$work/check.out" 2>&1 ||
  { cat "$work/check.out"; fail "--check failed on a ready database"; }

step "the server: $exec_start (as $unit_user)"
# shellcheck disable=SC2086
# Not through as_user: the process waited for must be the server itself, not a subshell.
chroot --userspec="$unit_user:$unit_user" "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/var/lib/varsel \
  $exec_start >"$work/server.out" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 600); do
  grep -q "escuchando en" "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log"; fail "the server did not start"; }
  sleep 0.1
done
address="$(sed -n 's/^varsel-appserver escuchando en //p' "$work/server.out")"
[ -n "$address" ] || { cat "$work/server.log"; fail "the server did not say where it listens"; }

step "the installed batch program logs in over the network at $address"
home="$root/home/puesto"
# The root's own accounts, by number: this machine does not know their names.
owner="$(in_root id -u puesto):$(in_root id -g puesto)"
install -d -o "${owner%:*}" -g "${owner#*:}" "$home/varsel" "$home/varsel/Menu" "$home/informes"
(umask 077; cat >"$home/varsel/Menu/lanzamiento.ini" <<PROFILE
[Lanzamiento]
Protocolo=DCOM
Sesion=demo
Servidor=$address
Usuario=DEMO
Permisos=1DSSSNNNNN
Criterio=
Version=1.0.0;$(date +%d/%m/%Y)
[Credencial]
Clave=$credential
PROFILE
)
chown -R "$owner" "$home/varsel"
# The batch as a clerk runs it: its four reports side by side, each logged in on its own.
as_user puesto HOME=/home/puesto VARSEL_ROOT=/home/puesto/varsel /usr/bin/varsel-batch /home/puesto/informes \
  >"$work/batch.log" 2>&1 || { cat "$work/batch.log" "$work/server.log"; fail "varsel-batch"; }
sessions="$(grep -c "abierta para DEMO" "$work/server.log")"
[ "$sessions" -eq 4 ] || { cat "$work/server.log"; fail "the batch opened $sessions sessions, not 4"; }

step "the installed menu logs in"
# The menu itself, as a user starts it (its window off screen), loads the module from its
# library folder and logs in.
chroot --userspec="$owner" "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME=/home/puesto \
  VARSEL_ROOT=/home/puesto/varsel QT_QPA_PLATFORM=offscreen /usr/bin/varsel-menu >"$work/menu.log" 2>&1 &
menu_pid=$!
for _ in $(seq 600); do
  [ "$(grep -c "abierta para DEMO" "$work/server.log")" -gt "$sessions" ] && break
  kill -0 "$menu_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$menu_pid" 2>/dev/null || { cat "$work/menu.log"; fail "the menu ended"; }
kill -TERM "$menu_pid"
wait "$menu_pid" || true
[ "$(grep -c "abierta para DEMO" "$work/server.log")" -gt "$sessions" ] ||
  { cat "$work/menu.log" "$work/server.log"; fail "the menu's module did not log in"; }
made="$(find "$home/informes" -name '*.pdf' -o -name '*.xlsx' | wc -l)"
[ "$made" -eq 8 ] || { ls -l "$home/informes"; cat "$work/batch.log"; fail "the batch made $made files, not 8"; }
grep -q "abierta para DEMO" "$work/server.log" || { cat "$work/server.log"; fail "no session in the server's log"; }
grep -q "$credential" "$work/server.log" && fail "the server's log holds the credential"

step "SIGTERM"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || { cat "$work/server.log"; fail "the server exited with $status on SIGTERM"; }

# --- Removing, purging -----------------------------------------------------------------
left_over() { comm -13 "$work/before" <(snapshot); }
step "apt-get remove"
apt_in_root remove varsel-appserver varsel-workstation >>"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get remove"; }
# The settings and the data stay, and the account that owns the data.
unexpected="$(left_over | grep -v -E '^\./etc/varsel(/appserver\.conf)?$|^\./var/lib/varsel(/.*)?$|^\./etc/(passwd|group|shadow|gshadow)-$' || true)"
[ -z "$unexpected" ] || fail "left behind by remove: $unexpected"
[ -f "$root$config" ] || fail "remove took the settings"
[ -f "$root/var/lib/varsel/varsel.db" ] || fail "remove took the data"

# The workstation package has no settings: removing it removed all of it.
in_root dpkg-query -W varsel-workstation >/dev/null 2>&1 && fail "varsel-workstation is still known to dpkg"
step "apt-get purge"
apt_in_root purge varsel-appserver >>"$work/apt.log" 2>&1 || { tail -n 20 "$work/apt.log"; fail "apt-get purge"; }
unexpected="$(left_over | grep -v -E '^\./var/lib/varsel(/.*)?$|^\./etc/(passwd|group|shadow|gshadow)-$' || true)"
[ -z "$unexpected" ] || fail "left behind by purge: $unexpected"
[ -f "$root/var/lib/varsel/varsel.db" ] || fail "purge took the data"
step "done"
