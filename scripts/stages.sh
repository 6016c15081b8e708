# Sourced by scripts/test.sh and scripts/sanitizers.sh: each stage's wall time and processor time,
# noted into KORVEL_STAGE_TIMES (set by the first script that sources this) and printed as a table.
#
# stage NAME COMMAND...   runs the command as one stage (its exit status is the stage's)
# stage_table             prints the stages so far: wall, user and system time, processor over wall
if [ -z "${KORVEL_STAGE_TIMES:-}" ]; then
  KORVEL_STAGE_TIMES=$(mktemp)
  export KORVEL_STAGE_TIMES
  stages_own_file=1
fi
stages_helper="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/stage_time.py"

stage() {
  local name=$1
  shift
  echo "== $name"
  python3 "$stages_helper" "$KORVEL_STAGE_TIMES" "$name" "$@"
}

stage_table() {
  awk -F'\t' '
    function mmss(s) { return sprintf("%d:%04.1f", int(s / 60), s - 60 * int(s / 60)) }
    BEGIN { printf "%-44s %9s %9s %9s %8s\n", "stage", "wall", "user", "system", "cpu/wall" }
    {
      printf "%-44s %9s %9s %9s %8.1f%s\n", $1, mmss($2), mmss($3), mmss($4), ($2 > 0 ? ($3 + $4) / $2 : 0), ($5 != "" && $5 != 0 ? "  (failed, exit " $5 ")" : "")
      w += $2; u += $3; s += $4
    }
    END {
      printf "%-44s %9s %9s %9s %8.1f\n", "all stages", mmss(w), mmss(u), mmss(s), (w > 0 ? (u + s) / w : 0)
    }' "$KORVEL_STAGE_TIMES"
  printf 'load average at the end: %s (%s processors)\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
}
