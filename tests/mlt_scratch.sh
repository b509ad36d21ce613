# Sourced after tests/scratch.sh by the scripts that run melt or the editors with this build's
# MLT filter. MLT loads every module of one folder (MLT_REPOSITORY) and reads a module's
# metadata from one other (MLT_DATA/<module>/): use_module makes both in the scratch folder,
# Debian's modules and data linked beside this build's MODULE and DATA/rerezez, and an
# installed copy of the filter left out, so that only this build's is found.
use_module() {
  local module=$1 data=$2 f
  local moduledir datadir
  moduledir=$(pkg-config --variable=moduledir mlt-framework-7)
  datadir=$(pkg-config --variable=mltdatadir mlt-framework-7)
  mkdir -p "$SCRATCH/modules" "$SCRATCH/data"
  for f in "$moduledir"/*; do
    [ "${f##*/}" = "${module##*/}" ] || ln -s "$f" "$SCRATCH/modules/"
  done
  for f in "$datadir"/*; do [ "${f##*/}" = rerezez ] || ln -s "$f" "$SCRATCH/data/"; done
  ln -s "$module" "$SCRATCH/modules/"
  ln -s "$data/rerezez" "$SCRATCH/data/rerezez"
  export MLT_REPOSITORY=$SCRATCH/modules MLT_DATA=$SCRATCH/data
}
