# Sourced by the scripts that run the effect inside real hosts, after they set EFFECT: the
# hosts find only this build's effect, the script works in a scratch folder removed at the
# end, and fail and ffmpeg are quiet helpers.
export FREI0R_PATH
FREI0R_PATH=$(cd "$(dirname "$EFFECT")" && pwd)
SCRATCH=$(mktemp -d)
trap 'rm -rf "$SCRATCH"' EXIT
cd "$SCRATCH"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
ffmpeg() { command ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
