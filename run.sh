#!/usr/bin/env bash
# Sets up this machine (Debian packages), builds Tevanor 3, and runs its main job: a sample DVD
# made on the spot is encoded by the headless front end into a two-pass XviD AVI of 15 MB with
# two AC3 tracks (French and English), cut in two, and the result is described.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/setup
# The programs only: the tests and benchmarks are built by ./test.sh.
./scripts/build programs
build=${BUILD_DIR:-$PWD/build}

dvd=$build/sample-dvd/pal
if [ ! -f "$dvd/sample-dvd.txt" ]; then
  echo "== making the sample DVD"
  ./scripts/make-sample-dvd "$dvd"
fi

films=${FILMS_DIR:-$PWD/films}
mkdir -p "$films"
echo "== analysing the sample DVD"
"$build/cli/tevanor3-cli" analyse "$dvd"
echo
echo "== encoding it"
"$build/cli/tevanor3-cli" encode "$dvd" -o "$films/Sample film.avi" \
  --passes 2 --codec xvid --size 15 --audio-codec ac3 --track 1 --second-track 2 --cut-in-two --run
echo
echo "The film is in $films/ (the whole film and its two halves)."
