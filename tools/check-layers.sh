#!/usr/bin/env bash
# The layers of the tree and which may use which: the one place where that is written down.
# Fails, naming file and line, when an `#include "folder/..."` of our own or a CMake
# target_link_libraries() of a layer library runs against the table.
# Usage: tools/check-layers.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# layer      what it may use directly besides itself; what those may use it may use too.
#            An entry with a '/' is one header of a layer, not the whole layer. '*' is anything.
table='
platform
power-reader platform
sdk          platform power-reader/protocol.h
settings     platform
sensors      settings sdk/sdk_interface.h
device       settings
monitor      sensors device
controls
assets       controls/skin_layout.h
ui           monitor controls
app          ui
tools        *
tests        *
bench        *
'
# platform/ holds the operating-system seams; power-reader/ is the privileged package power
# service, whose protocol header the sensor library shares; sdk/ is our sensor library (its
# interface header is the one part the program sees); controls/ needs Qt alone, and so does the
# skin painter in assets/, which reads the window's layout from controls/skin_layout.h; tools/,
# tests/ and bench/ are leaves.

# CMake targets of the layers that another layer may link, and what each stands for.
declare -A target_entry=(
  [tqv_platform]=platform [tqv_settings]=settings [tqv_sensors]=sensors [tqv_device]=device
  [tqv_monitor]=monitor [tqv_controls]=controls [tqv_ui]=ui [tqv_sdk]=sdk
  [tqv_sdk_interface]=sdk/sdk_interface.h [tqv_power_reader]=power-reader
)

set -f  # '*' in the table is a word, not a pattern
declare -A direct
while read -r layer uses; do
  [ -n "$layer" ] && direct[$layer]=$uses
done <<<"$table"

# Everything `layer` may use: its entries, and theirs, and so on.
declare -A allowed
for layer in "${!direct[@]}"; do
  seen=" "
  todo=(${direct[$layer]})
  while [ "${#todo[@]}" -gt 0 ]; do
    entry=${todo[0]}
    todo=("${todo[@]:1}")
    [[ $seen == *" $entry "* ]] && continue
    seen+="$entry "
    todo+=(${direct[$entry]-})
  done
  allowed[$layer]=$seen
done

failures=0
# Whether a file of `layer` may use `entry` (a layer, or a path inside one).
permitted() {
  local layer=$1 entry=$2 top=${2%%/*}
  [ "$top" = "$layer" ] && return 0
  [[ ${allowed[$layer]} == *" * "* ]] && return 0
  [[ ${allowed[$layer]} == *" $top "* || ${allowed[$layer]} == *" $entry "* ]]
}
# What a layer may use, for the messages.
uses() {
  local list=${allowed[$1]# }
  list=${list% }
  echo "${list:-nothing of ours}"
}
report() {
  echo "check-layers: $1" >&2
  failures=$((failures + 1))
}

# Tracked files and new ones not yet added, as they stand in the working tree.
mapfile -t files < <(git ls-files --cached --others --exclude-standard |
  grep -E '\.(h|hpp|c|cc|cpp)(\.in)?$' | grep / || true)
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  layer=${file%%/*}
  if [ -z "${direct[$layer]+set}" ]; then
    report "$file: folder '$layer' is not in the layer table of tools/check-layers.sh"
    continue
  fi
  while IFS=: read -r line include; do
    path=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$include")
    [[ $path == */* ]] || continue
    top=${path%%/*}
    [ -n "${direct[$top]+set}" ] || continue  # not one of our folders (a library's header)
    permitted "$layer" "$path" ||
      report "$file:$line: $layer/ may not include \"$path\" (it may use: $(uses "$layer"))"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done

# The libraries each layer's CMake files link.
for layer in "${!direct[@]}"; do
  [ -d "$layer" ] || continue
  while IFS= read -r cmake; do
    # Each target_link_libraries(...) call, however many lines it spans, as one line.
    while IFS= read -r call; do
      call=${call#target_link_libraries(}
      words=(${call%)})
      for word in "${words[@]:1}"; do  # the first word is the target itself
        entry=${target_entry[$word]-}
        [ -n "$entry" ] || continue
        permitted "$layer" "$entry" ||
          report "$cmake: $layer/ may not link $word (it may use: $(uses "$layer"))"
      done
    done < <(tr '\n' ' ' <"$cmake" | grep -oE 'target_link_libraries\([^)]*\)' || true)
  done < <(git ls-files --cached --others --exclude-standard -- "$layer" | grep -E '(^|/)CMakeLists\.txt$' || true)
done

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures crossing(s) of the layers" >&2
  exit 1
fi
echo "check-layers: every include and link follows the layers"
