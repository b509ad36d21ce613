# Sourced by the scripts the editors' tests run under xvfb-run: the start and the end of one
# editor.
#
# start_editor LOG CLASS READY COMMAND...: starts COMMAND with its output in LOG and waits up to
# 90 seconds for a window of class CLASS and for READY in LOG (the project loaded); sets editor
# (its process id) and window (the window found, empty when none came or the editor ended).
start_editor() {
  local log=$1 class=$2 ready=$3
  shift 3
  "$@" >"$log" 2>&1 &
  editor=$!
  window=
  for _ in $(seq 90); do
    window=$(xdotool search --onlyvisible --class "$class" 2>/dev/null | tail -n 1)
    [ -n "$window" ] && grep -qF "$ready" "$log" && break
    kill -0 "$editor" 2>/dev/null || break
    sleep 1
  done
}

# end_editor: ends the editor by its process id, forcibly after 10 seconds.
end_editor() {
  kill "$editor" 2>/dev/null
  for _ in $(seq 10); do
    kill -0 "$editor" 2>/dev/null || break
    sleep 1
  done
  kill -9 "$editor" 2>/dev/null
  wait "$editor" 2>/dev/null
}
