#!/usr/bin/env bash
# Sends one credit Sale with a test card to the demo server that scripts/run.sh runs
# (localhost:9000, working directory demo/), as a point-of-sale client provisioned
# from demo/key-material.conf, and prints the acknowledgement and the decrypted answer
# (it waits up to 30 s for the answer). Extra options go to demo-sale.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ! -e demo/key-material.conf ]]; then
  echo "No demo/key-material.conf: start the demo server first (bash scripts/run.sh)." >&2
  exit 1
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target demo-sale -j "$(nproc)" >/dev/null
exec build/tests/tools/demo-sale --workdir demo --port 9000 "$@"
