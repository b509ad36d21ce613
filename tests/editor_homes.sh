# Sourced by the editors' tests: each editor runs with a home, config, data and cache folder of
# its own, so that nothing of the machine's user or of an earlier run reaches it.
fresh_home() {  # FOLDER: a home, config, data and cache of its own
  rm -rf "$1" && mkdir -p "$1/.config" "$1/.local/share" "$1/.cache" "$1/run"
  chmod 700 "$1/run"
}
in_home() {  # FOLDER COMMAND...
  local home=$1
  shift
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run "$@"
}
