# Sourced by test.sh: its steps, run side by side. `step` declares one; `run_steps` runs them all
# and ends with the closing count. Each step runs in a session of its own (so that it can be
# ended as a whole, and so that no step reaches the terminal, as under CI), with its standard
# input empty and its whole output in $logs/ID.log; its counts go to $logs/ID.counts, and the
# processor time it and what it waited for took (`times`) to $logs/ID.times. A step
# starts once the steps it waits for have ended, whether they passed or not: one that needs what
# a failed step should have made fails in turn, and every other step still runs.
#
# Two lanes: `foreground` steps (the tests that have deadlines or watch signals and terminals, and
# the build they all wait for) run one at a time in the order they are declared, at the normal
# priority; `background` steps (the other builds, and steps that only take the processor) run as
# soon as they can, at a lower one, so that the foreground finds the processor when it needs it
# and the background takes what is left.

declare -a step_ids=()
declare -A step_title=() step_lane=() step_after=() step_command=() step_state=() step_pid=()
declare -A step_started=() step_of_pid=()
running=0  # steps started and not yet ended
background_niceness=10
passed=0
failed=0
skipped=0

# step ID TITLE LANE AFTER COMMAND...: AFTER is the IDs of the steps it waits for, separated by
# commas, or `-`. COMMAND is a program or a function of test.sh.
step() {
  local id=$1 title=$2 lane=$3 after=$4 predecessor
  shift 4
  [ "$lane" = foreground ] || [ "$lane" = background ] ||
    { echo "step $id: no lane $lane" >&2; exit 1; }
  [ "$after" != - ] || after=
  for predecessor in ${after//,/ }; do
    [ -n "${step_title[$predecessor]:-}" ] || { echo "step $id: no step $predecessor" >&2; exit 1; }
  done
  step_ids+=("$id")
  step_title[$id]=$title
  step_lane[$id]=$lane
  step_after[$id]=$after
  step_command[$id]=$(printf '%q ' "$@")
  step_state[$id]=waiting
}

# Whether every step that ID waits for has ended.
predecessors_ended() {
  local predecessor
  for predecessor in ${step_after[$1]//,/ }; do
    [ "${step_state[$predecessor]}" = ended ] || return 1
  done
}

# Starts step ID in the background.
start_step() {
  local id=$1 niceness=$background_niceness
  [ "${step_lane[$id]}" != foreground ] || niceness=0
  : >"$logs/$id.counts"
  rm -f "$logs/$id.times"
  step_started[$id]=$SECONDS
  step_state[$id]=running
  TW_TEST_COUNTS=$logs/$id.counts setsid nice -n "$niceness" \
    bash -c "${step_command[$id]}"'; status=$?; times >"$0"; exit "$status"' "$logs/$id.times" \
    >"$logs/$id.log" 2>&1 &
  step_pid[$id]=$!
  step_of_pid[$!]=$id
  running=$((running + 1))
}

# Adds what step ID counted (or itself as one test), and says in one line how it ended; for a
# step that failed, the end of its log; for tests skipped, which and why.
end_step() {
  local id=$1 status=$2 kind number counted=0 step_passed=0 step_failed=0 step_skipped=0 summary
  step_state[$id]=ended
  while read -r kind number; do
    counted=1
    case $kind in
      passed) step_passed=$((step_passed + number)) ;;
      failed) step_failed=$((step_failed + number)) ;;
      skipped) step_skipped=$((step_skipped + number)) ;;
    esac
  done <"$logs/$id.counts"
  if [ "$counted" -eq 0 ]; then
    if [ "$status" -eq 0 ]; then step_passed=1; else step_failed=1; fi
    summary=
  else
    if [ "$status" -ne 0 ] && [ "$step_failed" -eq 0 ]; then
      step_failed=1  # it failed in a way its own counts do not show
    fi
    summary="$step_passed passed"
    [ "$step_failed" -eq 0 ] || summary+=", $step_failed failed"
    [ "$step_skipped" -eq 0 ] || summary+=", $step_skipped skipped"
    summary+="; "
  fi
  passed=$((passed + step_passed))
  failed=$((failed + step_failed))
  skipped=$((skipped + step_skipped))
  summary+="$((SECONDS - step_started[$id])) s"
  # The second line of `times` is what the step's processes took, user and system.
  if [ -s "$logs/$id.times" ]; then
    summary+=", $(sed -n 2p "$logs/$id.times" | awk '{
      for (i = 1; i <= 2; i++) { split($i, t, "m"); total += t[1] * 60 + t[2] }
      printf "%d", total + 0.5 }') s processor"
  fi
  if [ "$status" -eq 0 ] && [ "$step_failed" -eq 0 ]; then
    echo "passed  ${step_title[$id]} ($summary)"
  else
    echo "FAILED  ${step_title[$id]} (status $status; $summary); the end of ${logs#"$here/"}/$id.log:"
    tail -n 40 "$logs/$id.log" | sed 's/^/    /'
  fi
  sed -n 's/^Skipped \(.*\)/    skipped \1/p' "$logs/$id.log"
}

# Ends every step still running, with all it started in its session.
stop_steps() {
  local id
  for id in "${step_ids[@]}"; do
    [ "${step_state[$id]}" = running ] || continue
    kill -TERM -- "-${step_pid[$id]}" 2>/dev/null || true
  done
}

# The closing line, also when the script stops early: a stop that no step counted is a failure.
finish_steps() {
  local status=$? line
  stop_steps
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  line="$passed passed, $failed failed"
  if [ "$skipped" -gt 0 ]; then line+=", $skipped skipped"; fi
  echo "$line"
  if [ "$failed" -gt 0 ]; then exit 1; fi
}

# Runs every declared step and waits for the last; the closing line follows at the exit.
run_steps() {
  local id foreground= pid status
  trap finish_steps EXIT
  trap 'exit 130' INT TERM HUP
  # The functions a step's command may name.
  # shellcheck disable=SC2046  # the names are words
  export -f $(declare -F | awk '{ print $3 }')
  while :; do
    for id in "${step_ids[@]}"; do
      [ "${step_state[$id]}" = waiting ] && predecessors_ended "$id" || continue
      if [ "${step_lane[$id]}" = foreground ]; then
        [ -z "$foreground" ] || continue
        foreground=$id
      fi
      start_step "$id"
    done
    [ "$running" -gt 0 ] || break
    status=0
    wait -n -p pid || status=$?
    running=$((running - 1))
    id=${step_of_pid[$pid]}
    [ "$id" != "$foreground" ] || foreground=
    end_step "$id" "$status"
  done
}
