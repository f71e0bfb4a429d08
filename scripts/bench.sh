#!/usr/bin/env bash
# Sets up, builds qel-server and the load benchmark (RelWithDebInfo, in build/) and runs
# the benchmark against the real server on loopback. Options go to the benchmark:
# --lanes N (default 200), --requests M per lane (default 100), --host-delay-ms D (the fake
# host's answer time, default 200), --fresh-blobs (a fresh session-key blob with every
# request), --server PATH.
# Exits non-zero when a lane could not log in, an answer was lost or wrong, the server died
# or the time limit was reached.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target load_bench -j "$(nproc)"
exec build/bench/load_bench "$@"
