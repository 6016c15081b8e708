# Sourced by scripts/build.sh and scripts/sanitizers.sh (from the checkout's top folder): ccache
# as the compiler launcher of every native build, so each source is compiled once per content.
#
# Its cache is the user's (XDG_CACHE_HOME, else ~/.cache), which outlives a fresh clone: the
# checkout is ccache's base folder and the folder is left out of the hash, so a clone in another
# folder gets the same objects (the compile lines then name the sources relative to the checkout;
# CMakeLists.txt maps the checkout out of the debug information).
#
# After sourcing: ccache_launcher holds the cmake arguments (empty without ccache),
# ccache_log_begin FILE starts noting each compilation's result in FILE, and
# ccache_report LABEL FILE... prints how many of those came from the cache.
ccache_launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
  # The four trees (plain, ASan+UBSan, TSan, the test-key build) take about 0.4 GB compressed;
  # the bound leaves room for many versions of each.
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-6G}"
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  ccache_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

ccache_log_begin() {
  : >"$1"
  [ "${#ccache_launcher[@]}" -eq 0 ] || export CCACHE_STATSLOG="$1"
}

# The stats log holds one "# source" line per compilation and its counters after it; a
# compilation counts as a hit when its object came from the cache.
ccache_report() {
  local label=$1
  shift
  if [ "${#ccache_launcher[@]}" -eq 0 ]; then
    echo "ccache ($label): not installed, every source compiled"
    return
  fi
  cat "$@" 2>/dev/null | awk -v label="$label" '
    function close_one() { if (open) { total++; if (hit) hits++; else if (miss) misses++ } open = hit = miss = 0 }
    /^# / { close_one(); open = 1; next }
    /^(direct|preprocessed)_cache_hit$/ { hit = 1 }
    /^cache_miss$/ { miss = 1 }
    END {
      close_one()
      other = total - hits - misses
      if (hits + misses == 0) { printf "ccache (%s): nothing compiled\n", label; exit }
      printf "ccache (%s): %d of %d compilations from the cache (%.1f %%), %d compiled", label, hits, hits + misses, 100 * hits / (hits + misses), misses
      if (other > 0) printf ", %d not cacheable", other
      printf "\n"
    }'
}
