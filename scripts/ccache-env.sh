# Sourced by the build scripts before they replace HOME: ccache keeps its objects in one folder per machine
# (/var/cache/tansy-ccache where it may write there, else the user's own cache), and reads paths below the source
# tree as relative, so that runs in different clones of the project share them. CCACHE_DIR, when set, wins.
if [ -z "${CCACHE_DIR:-}" ]; then
    if [ -w /var/cache ] || [ -w /var/cache/tansy-ccache ]; then
        export CCACHE_DIR=/var/cache/tansy-ccache
    else
        export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/ccache"
    fi
fi
mkdir -p "$CCACHE_DIR"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
# Only the preprocessor mode: in the direct mode a clone was once given objects built from another clone's headers
# (a test and the engine then disagreed on a class's size). Hashing the preprocessed source cannot mix them up.
export CCACHE_NODIRECT=1
