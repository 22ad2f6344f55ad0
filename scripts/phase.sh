# Sourced by the set-up commands: each phase prints one progress line and writes its full output
# to build/logs/NAME.log; a phase that fails shows the end of its log and where the log is, and
# stops the command with the phase's exit status.

AEROLOADS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
AEROLOADS_LOGS=${AEROLOADS_LOGS:-$AEROLOADS_ROOT/build/logs}

# phase NAME DESCRIPTION COMMAND [ARG ...]
phase() {
  local name=$1 description=$2
  shift 2
  mkdir -p "$AEROLOADS_LOGS"
  local log=$AEROLOADS_LOGS/$name.log started=$SECONDS status=0
  printf '%s ... ' "$description"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "failed (exit $status)"
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2
    echo "---- full log: $log ----" >&2
    exit "$status"
  fi
  echo "done ($((SECONDS - started)) s)"
}

# test_phase NAME DESCRIPTION CTEST_ARG ...
# ctest with its full output in the log; on the terminal only what matters: failing tests with
# their output, the summary, and the skipped tests as one line per group with the reason (a
# processor without AVX-512 skips every avx512. test). Passing and skipped tests are left out of
# the running list and of ctest's own list, and the dots that pad a name to the longest are
# shortened.
test_phase() {
  local name=$1 description=$2
  shift 2
  mkdir -p "$AEROLOADS_LOGS"
  local log=$AEROLOADS_LOGS/$name.log junit=$AEROLOADS_LOGS/$name.junit.xml status=0
  echo "$description (log: $log)"
  rm -f "$junit"
  # With pipefail (set by every caller) the pipeline fails with ctest's status.
  ctest "$@" --output-junit "$junit" 2>&1 | tee "$log" |
    { grep --line-buffered -vE "$passing_test_lines|$skipped_test_lines" |
      sed -u -E 's/ [.]{4,}/ .../' || true; } || status=$?
  if [ -f "$junit" ]; then "$AEROLOADS_ROOT/scripts/ctest-skips" "$junit" || true; fi
  if [ "$status" -ne 0 ]; then
    echo "full log: $log" >&2
    exit "$status"
  fi
}
passing_test_lines='^ *Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed|^Test project |^$'
skipped_test_lines='^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*[*]{3}Skipped|^The following tests did not run:$|^\s+[0-9]+ - .* [(]Skipped[)]$'
