#!/usr/bin/env bash
# A short SIGKILL soak for CI: a few dozen cuts of a small log, each killed at a random moment
# and cut again; every result must equal one uninterrupted cut (scripts/soak runs the long one).
SRC=${ZELK_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
exec bash "$SRC/scripts/soak" "$1" 40 20
