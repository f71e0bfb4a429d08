#!/usr/bin/env bash
# Sets up, builds qel-server and runs it in the foreground on port 9000 with the demo
# working directory demo/ (logs, configuration, key store, key material). On first use
# it writes a demo merchant configuration and fresh random key material (mode 0600);
# existing files are kept. Beside it runs the demo processor, fake-processor-host, on a
# free loopback port with its own test CA in demo/processor/; demo/processor.conf leads
# the server to it. Stop the server with Ctrl-C; the processor stops with it.
# With --desktop the server runs as the desktop program in a window (needs a display,
# e.g. `xvfb-run -a bash scripts/run.sh --desktop` without one); otherwise as a service.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target qel-server fake-processor-host demo-sale -j "$(nproc)"

bash scripts/make-demo-files.sh demo

# The demo processor, until the server ends.
exec {host_out}< <(exec build/tests/tools/fake-processor-host --port 0 --dir demo/processor \
  --conf demo/processor.conf)
host_pid=$!
trap 'kill "$host_pid" 2>/dev/null || true' EXIT
if ! read -r -t 60 -u "$host_out" host_line || [[ $host_line != *"listening on port"* ]]; then
  echo "The demo processor (fake-processor-host) did not start." >&2
  exit 1
fi
echo "Demo processor: $host_line (demo/processor.conf)"
mode=(/started_as_service)
[[ ${1:-} == --desktop ]] && mode=()
build/app/qel-server "${mode[@]}" --workdir demo --port 9000
