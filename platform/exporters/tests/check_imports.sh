#!/usr/bin/env bash
# The plug-ins are loaded from the data folder, where Windows finds none of
# their dependencies: each may import system DLLs only.
# Usage: check_imports.sh OBJDUMP PLUGIN...
set -uo pipefail
objdump=$1
shift
# DLLs every Windows (and Wine) has in its system folder.
allowed='^(kernel32|user32|gdi32|advapi32|msvcrt|ntdll|shell32|ole32)\.dll$'
passed=0 failed=0
for plugin in "$@"; do
  imports=$("$objdump" -p "$plugin" | awk '/DLL Name:/ { print $3 }')
  if [[ -z $imports ]]; then
    echo "FAIL $plugin: no import table read"
    failed=$((failed + 1))
    continue
  fi
  bad=$(grep -viE "$allowed" <<<"$imports" | tr '\n' ' ')
  if [[ -n $bad ]]; then
    echo "FAIL $plugin imports $bad"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "plug-in imports: $passed passed, $failed failed"
((failed == 0 && passed > 0))
