#!/usr/bin/env bash
# Survey import at scale, as a user runs it: `doryou-cli import` + `calc` on a gridded and a
# jittered ground file of SIDE × SIDE points at 1 m and a flat plan on the same lattice, timed
# side by side with CloudCompare (both clouds loaded, 2.5D volume at 1 m) and GRASS (r.in.xyz of
# both, r.mapcalc, r.univar) when they are installed. Prints the median wall time, CPU time and
# peak memory of RUNS runs each (the first run of each, a warm-up, is not counted).
#   bench/survey-peers.sh [-n RUNS] [-k grid,jitter] [--install] BUILD [SIDE...]
# SIDE 1000 gives the 1M-point files, 3163 the 10M ones (on demand: each takes a while). The
# files are written once to $DORYOU_SURVEY_DIR (default /tmp/doryou-survey-peers) and kept.
# --install installs the peers first (Debian packages cloudcompare and grass-core).
set -euo pipefail

runs=3
kinds=grid,jitter
install=0
while [ $# -gt 0 ]; do
  case "$1" in
    -n) runs=$2; shift 2 ;;
    -k) kinds=$2; shift 2 ;;
    --install) install=1; shift ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  sed -n '2,10p' "$0" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
sides=("${@:-1000}")
dir=${DORYOU_SURVEY_DIR:-/tmp/doryou-survey-peers}
mkdir -p "$dir"
cd "$dir" # CloudCompare writes its report here
cli=$build/cli/doryou-cli
make=$build/bench/doryou-make-survey-points
[ -x "$cli" ] && [ -x "$make" ] || { echo "build doryou-cli and doryou-make-survey-points first" >&2; exit 2; }

if [ "$install" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  if ! command -v CloudCompare >/dev/null || ! command -v grass >/dev/null; then
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends cloudcompare grass-core >/dev/null
  fi
fi
cc=$(command -v CloudCompare || command -v cloudcompare || true)
grass=$(command -v grass || true)

# Median of the numbers on standard input.
median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# time_it NAME COMMAND...: RUNS timed runs after one warm-up; one line of medians.
time_it() {
  local name=$1; shift
  local log=$dir/time.$$ wall=() cpu=() mem=() status=0
  for ((r = 0; r <= runs; r++)); do
    if ! /usr/bin/time -f '%e %U %S %M' -o "$log" "$@" >"$dir/out.$$" 2>&1; then
      status=1
    fi
    [ $r -eq 0 ] && continue
    read -r e u s m <"$log"
    wall+=("$e"); cpu+=("$(echo "$u + $s" | bc)"); mem+=("$((m / 1024))")
  done
  printf '%-34s %8.2f s wall %8.2f s CPU %7d MB%s\n' "$name" \
    "$(printf '%s\n' "${wall[@]}" | median)" "$(printf '%s\n' "${cpu[@]}" | median)" \
    "$(printf '%s\n' "${mem[@]}" | median)" "$([ $status = 0 ] || echo '  (failed: see '"$dir"'/out.'$$')')"
  [ $status = 0 ] && rm -f "$dir/out.$$"
  rm -f "$log"
}

for side in "${sides[@]}"; do
  points=$((side * side))
  for kind in ${kinds//,/ } plan; do
    f=$dir/$kind-$side.csv
    if [ ! -s "$f" ]; then
      "$make" "$f.part" "$kind" "$side"
      mv -f "$f.part" "$f"
    fi
  done
  plan=$dir/plan-$side.csv
  # The points start at (N, E) = (-35000, 12000): the mesh origin, 1 m apart.
  n1=$((-35000 + side - 1)); e1=$((12000 + side - 1))
  for kind in ${kinds//,/ }; do
    ground=$dir/$kind-$side.csv
    echo "== $kind, $points points a file"
    time_it "doryou-cli import + calc" sh -c "'$cli' import --ground '$ground' --plan '$plan' \
      --origin -35000,12000 --span 1 -o '$dir/site.msh' && '$cli' calc '$dir/site.msh'"
    if [ -n "$cc" ]; then
      # X and Y of the files are north and east; CloudCompare's 2.5D volume looks along Z.
      time_it "CloudCompare (2.5D volume)" env QT_QPA_PLATFORM=offscreen "$cc" -SILENT \
        -NO_TIMESTAMP -AUTO_SAVE OFF -O -GLOBAL_SHIFT AUTO "$ground" -O -GLOBAL_SHIFT AUTO \
        "$plan" -VOLUME -GRID_STEP 1 -GROUND_IS_FIRST
    fi
    if [ -n "$grass" ]; then
      cat >"$dir/grass.sh" <<EOF
set -e
g.region n=$n1.5 s=-35000.5 e=$e1.5 w=11999.5 res=1 --quiet
r.in.xyz input='$ground' output=g separator=comma x=2 y=1 z=3 method=mean --quiet --overwrite
r.in.xyz input='$plan' output=p separator=comma x=2 y=1 z=3 method=mean --quiet --overwrite
r.mapcalc "d = p - g" --quiet --overwrite
r.mapcalc "c = if(d < 0, -d, 0)" --quiet --overwrite
r.mapcalc "f = if(d > 0, d, 0)" --quiet --overwrite
r.univar -g c
r.univar -g f
EOF
      time_it "GRASS (r.in.xyz, r.mapcalc, sums)" "$grass" --tmp-location XY --exec bash "$dir/grass.sh"
    fi
  done
done
