# Sourced by the scripts that run the effect inside real hosts, after they set EFFECT: the
# hosts find only this build's effect, in a scratch folder (tests/scratch.sh).
export FREI0R_PATH
FREI0R_PATH=$(cd "$(dirname "$EFFECT")" && pwd)
source "$(dirname "${BASH_SOURCE[0]}")/scratch.sh"
