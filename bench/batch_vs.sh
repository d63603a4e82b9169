#!/usr/bin/env bash
# The end-to-end batch against an older build of the module, side by side in one run:
# each build makes its own demo database (the same seed and reference date), and
# varsel-batch writes the four reports (PDF and workbook) of the largest company for one
# year, as `scripts/run --batch` does. Prints each build's best time and the ratio.
#
#   bench/batch_vs.sh OLD_BUILD NEW_BUILD [SCALE [KEEP]]   (SCALE 100 unless given)
#
# KEEP: a folder where each build's files are left (KEEP/old, KEEP/new) to be looked at.
#
# Both builds should be made the same way (e.g. Release) for the ratio to mean anything.
set -euo pipefail
old="${1:?usage: bench/batch_vs.sh OLD_BUILD NEW_BUILD [SCALE]}"
new="${2:?usage: bench/batch_vs.sh OLD_BUILD NEW_BUILD [SCALE]}"
scale="${3:-100}"
keep="${4:-}"
rounds=2
seed=18
reference=2025-06-30
year=2025
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
unset VARSEL_LIB_PATH VARSEL_DIALOG_LOG VARSEL_OPENER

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

# Seconds of one batch run of a build.
run_batch() {
  local name="$1" build="$2" company="$3" out="$work/$1/salida"
  rm -rf "$out" && mkdir -p "$out"
  local start end
  start="$(date +%s.%N)"
  VARSEL_ROOT="$work/$name" "$build/bin/varsel-batch" "$out" --db "$work/$name/Datos/varsel.db" \
    --company "$company" --from "01/01/$year" --to "31/12/$year" >/dev/null
  end="$(date +%s.%N)"
  [ "$(ls "$out" | wc -l)" -eq 8 ] || { echo "batch_vs: $name made $(ls "$out" | wc -l) files, not 8" >&2; exit 1; }
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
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
best() { printf '%s\n' "$@" | sort -g | head -n 1; }
best_old="$(best "${times_old[@]}")"
best_new="$(best "${times_new[@]}")"
echo "end-to-end batch, scale $scale, company $company, $year (best of $rounds; four PDFs + four workbooks)"
for name in old new; do
  pages="$(for pdf in "$work/$name/salida"/*.pdf; do pdfinfo "$pdf" | sed -n 's/^Pages: *//p'; done | paste -sd+)"
  size="$(stat -c %s "$work/$name/salida/planta-de-personal.pdf")"
  seconds="$best_new"
  [ "$name" = old ] && seconds="$best_old"
  awk -v n="$name" -v s="$seconds" -v p="$pages" -v b="$size" \
    'BEGIN { printf "  %-4s build: %6.2f s  pages %s  staff PDF %.1f MB\n", n, s, p, b / 1048576 }'
done
awk -v o="$best_old" -v n="$best_new" 'BEGIN { printf "  ratio new / old time: %.2f (goal <= 0.35)\n", n / o }'
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  for name in old new; do rm -rf "${keep:?}/$name"; cp -r "$work/$name/salida" "$keep/$name"; done
fi
