# Sourced by the scripts that run real programs: they work in a scratch folder removed at the
# end, and fail and ffmpeg are quiet helpers.
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ffmpeg() { command ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
