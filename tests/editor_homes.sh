# Sourced by the editors' tests: each editor runs with a home, config, data and cache folder of
# its own, so that nothing of the machine's user or of an earlier run reaches it, and Shotcut
# from a program tree of its own that holds the descriptions under test.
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

# Shotcut 22.12 reads filter descriptions only from share/shotcut/qml/filters beside its
# program: shotcut_tree APP FOLDER makes APP a copy of the program in a tree of its own whose
# filter folder holds the installed descriptions, but an installed FOLDER, and FOLDER from the
# editors' descriptions in EDITORS.
shotcut_tree() {
  local app=$1 folder=$2 f
  mkdir -p "$app/bin" "$app/share/shotcut/qml/filters"
  cp "$(command -v shotcut)" "$app/bin/"
  for f in /usr/share/shotcut/*; do [ "${f##*/}" = qml ] || ln -s "$f" "$app/share/shotcut/"; done
  for f in /usr/share/shotcut/qml/*; do
    [ "${f##*/}" = filters ] || ln -s "$f" "$app/share/shotcut/qml/"
  done
  for f in /usr/share/shotcut/qml/filters/*; do
    [ "${f##*/}" = "$folder" ] || ln -s "$f" "$app/share/shotcut/qml/filters/"
  done
  cp -r "$EDITORS/shotcut/$folder" "$app/share/shotcut/qml/filters/"
}
