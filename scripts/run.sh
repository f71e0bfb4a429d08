#!/usr/bin/env bash
# Sets up, builds qel-server and runs it in the foreground on port 9000 with the demo
# working directory demo/ (logs, configuration, key store, key material). On first use
# it writes a demo merchant configuration and fresh random key material (mode 0600);
# existing files are kept. Beside it runs the demo processor, fake-processor-host, on a
# free loopback port with its own test CA in demo/processor/; demo/processor.conf leads
# the server to it. Stop the server with Ctrl-C; the processor stops with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target qel-server fake-processor-host demo-sale -j "$(nproc)"

random_printable() {  # LENGTH: printable ASCII characters other than the blank
  local text
  text=$(head -c 16384 /dev/urandom | LC_ALL=C tr -dc '!-~')
  printf '%s' "${text:0:$1}"
}

random_mask() {  # SPAN: 60 of '0'/'1' with exactly 32 '0' among the first SPAN positions
  local zeros mask="" i
  zeros=" $(shuf -i "0-$(($1 - 1))" -n 32 --random-source=/dev/urandom | tr '\n' ' ')"
  for ((i = 0; i < 60; i++)); do
    if [[ $zeros == *" $i "* ]]; then mask+=0; else mask+=1; fi
  done
  printf '%s' "$mask"
}

card_text() {  # MASK LENGTH: printable text with upper-case hex digits under the mask's '0'
  local mask=$1 length=$2 text hex out="" i j=0
  text=$(random_printable "$length")
  hex=$(od -An -tx1 -N32 /dev/urandom | tr -d ' \n' | tr 'a-f' 'A-F')
  for ((i = 0; i < length; i++)); do
    if [[ ${mask:i:1} == 0 ]]; then out+=${hex:j:1}; j=$((j + 1)); else out+=${text:i:1}; fi
  done
  printf '%s' "$out"
}

umask 077
mkdir -p demo
if [[ ! -e demo/merchant.cfg ]]; then
  printf '%s' "3;24;445566;4455667788;N;0;N;;N;Y;Y;N;N;0;1;;18005550199;5;2;0;Demo Partner;N;0;1;00;0;" \
    > demo/merchant.cfg
  echo "Wrote demo/merchant.cfg"
fi
if [[ ! -e demo/key-material.conf ]]; then
  mask_p=$(random_mask 60)
  mask_q=$(random_mask 58)
  {
    echo "# Key material of the demo server; clients must be provisioned with the login part."
    echo "LOGIN_TEXT_N=$(random_printable 60)"
    echo "LOGIN_TEXT_M=$(random_printable 60)"
    echo "LOGIN_MASK_L=$(random_mask 60)"
    echo "CARD_TEXT_P=$(card_text "$mask_p" 60)"
    echo "CARD_MASK_P=$mask_p"
    echo "CARD_TEXT_Q=$(card_text "$mask_q" 58)"
    echo "CARD_MASK_Q=$mask_q"
  } > demo/key-material.conf
  chmod 600 demo/key-material.conf
  echo "Wrote demo/key-material.conf"
fi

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
build/app/qel-server /started_as_service --workdir demo --port 9000
