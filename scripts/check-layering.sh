#!/usr/bin/env bash
# Fails when production code climbs a layer or reaches the operating system outside platform/:
# a file may include headers of its own folder and of the folders below it only, and only
# platform/ includes Linux or OpenSSL headers (app/ may also include Qt). Prints each offence.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(platform foundation crypto transaction processor hostlink clients app)
status=0

rank_of() {  # rank_of FOLDER: its position in layers, or -1
  local i
  for i in "${!layers[@]}"; do [[ ${layers[$i]} == "$1" ]] && { echo "$i"; return; }; done
  echo -1
}

for folder in "${layers[@]}"; do
  [[ -d $folder ]] || continue
  rank=$(rank_of "$folder")
  while IFS= read -r match; do
    file=${match%%:*}
    header=$(sed -E 's/.*#include[[:space:]]*([<"][^>"]*[>"]).*/\1/' <<<"${match#*:*:}")
    name=${header:1:${#header}-2}
    if [[ $header == \"* ]]; then
      target=${name%%/*}
      target_rank=$(rank_of "$target")
      if ((target_rank > rank)); then
        echo "layering: $file includes $name, a header of the higher layer $target/"
        status=1
      elif ((target_rank < 0)); then
        echo "layering: $file includes $name, which is not a header of the libraries"
        status=1
      fi
    elif [[ $folder != platform ]]; then
      # Outside platform/ only the C++ standard library (and Qt in app/).
      if [[ $name == */* || $name == *.h || $name == *[A-Z]* ]]; then
        if ! [[ $folder == app && $name == Q* ]]; then
          echo "layering: $file includes <$name>, a system or library header outside platform/"
          status=1
        fi
      fi
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' "$folder" || true)
done
exit $status
