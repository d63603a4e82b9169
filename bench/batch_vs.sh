#!/usr/bin/env bash
# The end-to-end batch against an older build of the module, side by side in one run:
# each build makes its own demo database (the same seed and reference date), and
# varsel-batch writes the four reports (PDF and workbook) of the largest company for one
# year, as `scripts/run --batch` does. Prints each build's best wall time and the CPU time
# of its whole run (user + system of every process it started), and the ratios.
#
#   bench/batch_vs.sh OLD_BUILD NEW_BUILD [SCALE [KEEP]]   (SCALE 100 unless given)
#
# KEEP: a folder where each build's files are left (KEEP/old, KEEP/new) to be looked at.
#
# Both builds should be made the same way (e.g. Release) for the ratio to mean anything.
# Both run on the same four cores (KPSLISTA_BENCH_CPUS, "0-3" unless given), so that a
# build that spreads its work meets the same limit as one that does not.
set -euo pipefail
old="${1:?usage: bench/batch_vs.sh OLD_BUILD NEW_BUILD [SCALE]}"
new="${2:?usage: bench/batch_vs.sh OLD_BUILD NEW_BUILD [SCALE]}"
scale="${3:-100}"
keep="${4:-}"
# One round in quick mode (bench/QuickMode.h).
rounds=2
[ "${KPSLISTA_BENCH_QUICK:-0}" = 1 ] && rounds=1
seed=18
reference=2025-06-30
year=2025
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
unset VARSEL_LIB_PATH VARSEL_DIALOG_LOG VARSEL_OPENER

cpus="${KPSLISTA_BENCH_CPUS:-0-3}"
credential="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"

# A suite root of its own for each build: the launch profile the batch reads and the
# build's demo database.
prepare() {
  local name="$1" build="$2" root="$work/$1"
  mkdir -p "$root/Menu" "$root/Version" "$root/Consultas" "$root/Datos"
  (umask 077
   printf '[Lanzamiento]\nProtocolo=DCOM\nSesion=demo\nServidor=localhost\nUsuario=DEMO\nPermisos=1DSSSNNNNN\nCriterio=\nVersion=1.0.0;%s\n[Credencial]\nClave=%s\n' \
     "$(date +%d/%m/%Y)" "$credential" > "$root/Menu/lanzamiento.ini"
   VARSEL_DEMO_CREDENTIAL="$credential" "$build/bin/varsel-demodata" --db "$root/Datos/varsel.db" \
     --scale "$scale" --seed "$seed" --reference-date "$reference" --credential-env VARSEL_DEMO_CREDENTIAL >/dev/null)
  echo "$name: demo database at scale $scale made" >&2
}

largest_company() {
  sqlite3 "$work/$1/Datos/varsel.db" \
    "SELECT COD_EMPR FROM AC_PLANT WHERE COD_EMPL IS NOT NULL GROUP BY COD_EMPR ORDER BY COUNT(*) DESC LIMIT 1"
}

# "WALL CPU" seconds of one batch run of a build: bash's clock of the command counts the
# user and system time of every process that ended under it.
run_batch() {
  local name="$1" build="$2" company="$3" out="$work/$1/salida"
  rm -rf "$out" && mkdir -p "$out"
  local TIMEFORMAT='%R %U %S' measured
  measured="$( { time VARSEL_ROOT="$work/$name" taskset -c "$cpus" "$build/bin/varsel-batch" "$out" \
    --db "$work/$name/Datos/varsel.db" --company "$company" --from "01/01/$year" --to "31/12/$year" \
    >/dev/null 2>"$work/$name.errors"; } 2>&1 )" \
    || { cat "$work/$name.errors" >&2; echo "batch_vs: $name failed" >&2; exit 1; }
  [ "$(ls "$out" | wc -l)" -eq 8 ] || { echo "batch_vs: $name made $(ls "$out" | wc -l) files, not 8" >&2; exit 1; }
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<<"$measured"
}

prepare old "$old"
prepare new "$new"
company="$(largest_company new)"
[ "$company" = "$(largest_company old)" ] || { echo "batch_vs: the two databases differ" >&2; exit 1; }

times_old=() times_new=()
for _ in $(seq "$rounds"); do
  # Old and new take turns, so that what else the machine does weighs on both.
  times_old+=("$(run_batch old "$old" "$company")")
  times_new+=("$(run_batch new "$new" "$company")")
done
# The best of the rounds, wall and CPU each on its own.
best() { local column="$1"; shift; printf '%s\n' "$@" | awk -v c="$column" '{ print $c }' | sort -g | head -n 1; }
wall_old="$(best 1 "${times_old[@]}")" cpu_old="$(best 2 "${times_old[@]}")"
wall_new="$(best 1 "${times_new[@]}")" cpu_new="$(best 2 "${times_new[@]}")"
echo "end-to-end batch, scale $scale, company $company, $year (best of $rounds on CPUs $cpus; four PDFs + four workbooks)"
for name in old new; do
  pages="$(for pdf in "$work/$name/salida"/*.pdf; do pdfinfo "$pdf" | sed -n 's/^Pages: *//p'; done | paste -sd+)"
  size="$(stat -c %s "$work/$name/salida/planta-de-personal.pdf")"
  wall="$wall_new" cpu="$cpu_new"
  [ "$name" = old ] && wall="$wall_old" cpu="$cpu_old"
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v p="$pages" -v b="$size" \
    'BEGIN { printf "  %-4s build: wall %6.2f s  CPU %6.2f s  pages %s  staff PDF %.1f MB\n", n, w, c, p, b / 1048576 }'
done
awk -v o="$wall_old" -v n="$wall_new" 'BEGIN { printf "  ratio new / old wall time: %.2f (goal <= 0.25)\n", n / o }'
awk -v o="$cpu_old" -v n="$cpu_new" 'BEGIN { printf "  ratio new / old CPU time:  %.2f (goal <= 0.40)\n", n / o }'
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  for name in old new; do rm -rf "${keep:?}/$name"; cp -r "$work/$name/salida" "$keep/$name"; done
fi
