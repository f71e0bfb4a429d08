#!/usr/bin/env bash
# make-demo-files.sh DIR: writes a demo merchant configuration and fresh random key
# material (mode 0600) into DIR, keeping files that already exist.
set -euo pipefail
dir=${1:?usage: make-demo-files.sh DIR}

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
mkdir -p "$dir"
if [[ ! -e $dir/merchant.cfg ]]; then
  printf '%s' "3;24;445566;4455667788;N;0;N;;N;Y;Y;N;N;0;1;;18005550199;5;2;0;Demo Partner;N;0;1;00;0;" \
    > "$dir/merchant.cfg"
  echo "Wrote $dir/merchant.cfg"
fi
if [[ ! -e $dir/key-material.conf ]]; then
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
  } > "$dir/key-material.conf"
  chmod 600 "$dir/key-material.conf"
  echo "Wrote $dir/key-material.conf"
fi
