# How long the end-to-end tests may wait on this machine, as it is now; sourced by every end-to-end script
# before anything else, never run.
#
# The limits in the scripts are seconds on an idle, fast machine. Each one is multiplied by
#   - the build's slowdown: KAVELO_E2E_SCALE, set by CMake (an instrumented build runs several times slower);
#   - the machine's speed (machine_slowness): CPU time of a fixed piece of work, which other processes do
#     not change;
#   - the machine's load (machine_load): how many other tasks want the cores the test may use, so that a
#     test sharing two busy cores gets proportionally more time.
# e2e_scale is that product, for wall-clock limits; e2e_cpu_scale leaves the load out, for checks of the CPU
# time the program itself spent. Both are measured once, when the test starts, before its own display and
# program run, and handed to the script's run on the display in KAVELO_E2E_MEASURED; the first measurement
# prints them.

# machine_slowness: how many times slower than the machine the end-to-end limits were set on this one
# computes, to two decimals and never below 1: the least CPU time (user and system) of five runs of a fixed
# piece of work (a million additions in awk, 40 ms there). CPU time, not wall time: a busy machine makes
# the work wait for a core, not take more of it.
machine_slowness() {
  (
    set +e +o pipefail
    # Without the test's preloads (the sanitize preset's GL driver), whose loading would be timed too.
    unset LD_PRELOAD
    TIMEFORMAT='%3U %3S'
    for _ in 1 2 3 4 5; do
      { time awk 'BEGIN { for (i = 0; i < 1000000; i++) s += i }'; } 2>&1
    done | awk '{ t = ($1 + $2) * 1000; if (NR == 1 || t < least) least = t }
      END { s = least / 40; printf "%.2f", (s < 1 ? 1 : s) }'
  )
}

# machine_load: 1 plus the tasks other than this measurement that want the cores the test may use (its CPU
# affinity, the cores nproc counts), per core, over one second, to two decimals. A task wants a core while
# it runs or waits to run on it (state R, counted where it last ran, ten times 0.1 s apart); time the
# cores spent busy or taken by the host (/proc/stat, steal included) counts too, for load this system's
# task list does not show. On n cores with L such tasks a CPU-bound program gets at least n / (n + L) of
# the time it had alone.
machine_load() {
  (
    # A figure, never a failure of the script that sources this.
    set +e +o pipefail
    unset LD_PRELOAD
    local cpus samples="" cpu_before cpu_after
    cpus=$(awk '/^Cpus_allowed_list:/ { print $2 }' /proc/self/status)
    cpu_before=$(grep '^cpu[0-9]' /proc/stat)
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      # The first line names the subshell that lists the files; awk finds its own pid in /proc/self. A task
      # that ended since it was listed is passed over.
      samples+=$(
        {
          echo "self $BASHPID"
          printf '%s\n' /proc/[0-9]*/task/[0-9]*/stat
        } | awk -v cpus="$cpus" '
          BEGIN {
            getline own < "/proc/self/stat"; split(own, f, " "); skip[f[1]] = 1
            n = split(cpus, ranges, ",")
            for (i = 1; i <= n; i++) {
              m = split(ranges[i], ends, "-")
              for (c = ends[1]; c <= ends[m]; c++) allowed[c] = 1
            }
          }
          $1 == "self" { skip[$2] = 1; next }
          {
            got = (getline line < $0) > 0
            close($0)
            if (!got) next
            pid = line
            sub(/ .*/, "", pid)
            sub(/^.*\) /, "", line)
            split(line, f, " ")
            if (f[1] == "R" && !(pid in skip) && (f[37] in allowed)) runnable++
          }
          END { print runnable + 0 }'
      )" "
      sleep 0.1
    done
    cpu_after=$(grep '^cpu[0-9]' /proc/stat)
    awk -v cpus="$cpus" -v samples="$samples" -v before="$cpu_before" -v after="$cpu_after" '
      function busy(text, which,   lines, n, i, f, c) {
        n = split(text, lines, "\n")
        for (i = 1; i <= n; i++) {
          split(lines[i], f, " ")
          c = substr(f[1], 4)
          if (!(c in allowed)) continue
          # user nice system idle iowait irq softirq steal: all but idle and iowait is busy.
          which[c, "busy"] = f[2] + f[3] + f[4] + f[7] + f[8] + f[9]
          which[c, "all"] = which[c, "busy"] + f[5] + f[6]
        }
      }
      BEGIN {
        n = split(cpus, ranges, ",")
        for (i = 1; i <= n; i++) {
          m = split(ranges[i], ends, "-")
          for (c = ends[1]; c <= ends[m]; c++) { allowed[c] = 1; cores++ }
        }
        busy(before, b)
        busy(after, a)
        for (c in allowed) {
          if (a[c, "all"] > b[c, "all"]) busy_cores += (a[c, "busy"] - b[c, "busy"]) / (a[c, "all"] - b[c, "all"])
        }
        k = split(samples, counts, " ")
        for (i = 1; i <= k; i++) runnable += counts[i]
        runnable /= k
        others = runnable > busy_cores ? runnable : busy_cores
        printf "%.2f", 1 + others / cores
      }'
  )
}

# e2e_seconds SECONDS: the limit on this machine, whole seconds rounded up, never below SECONDS.
e2e_seconds() { awk -v s="$1" -v f="$e2e_scale" 'BEGIN { l = s * f; printf "%d", (l > int(l) ? int(l) + 1 : l) }'; }

e2e_measured_now=""
if [ -z "${KAVELO_E2E_MEASURED:-}" ]; then
  KAVELO_E2E_MEASURED="$(machine_slowness) $(machine_load)"
  export KAVELO_E2E_MEASURED
  e2e_measured_now=1
fi
read -r e2e_speed e2e_load <<<"$KAVELO_E2E_MEASURED"
e2e_build_scale=${KAVELO_E2E_SCALE:-1}
e2e_cpu_scale=$(awk -v b="$e2e_build_scale" -v s="$e2e_speed" 'BEGIN { printf "%.2f", b * s }')
e2e_scale=$(awk -v c="$e2e_cpu_scale" -v l="$e2e_load" 'BEGIN { printf "%.2f", c * l }')
if [ -n "$e2e_measured_now" ]; then
  echo "limits: times $e2e_scale (the build's $e2e_build_scale, the machine's speed $e2e_speed and its load" \
    "$e2e_load on $(nproc) cores); CPU-time checks times $e2e_cpu_scale"
fi
