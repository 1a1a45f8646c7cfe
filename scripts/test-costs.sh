#!/usr/bin/env bash
# Measures what each test program of the x86_64 build costs under Wine: runs
# the tests (scripts/wine-ctest.sh) with processor accounting on and prints,
# per CTest entry, the wall seconds CTest saw and the processor seconds of the
# program's own process and, for a test on a machine booted for it alone
# (TVX_WINE_POOL=0), of that machine's wineserver, Wine services and display
# (a windowless test's machine has none of its own); the costliest first,
# then the totals (the shared wineserver and services as one line of their
# own, and the pool's machines as another: each machine's processes over
# its whole life, counted when it ends, with "runs" the machines booted).
#
#   test-costs.sh BUILD-DIR [--top N] [CTEST ARGS...]
#
# The figures are kept in BUILD-DIR/test-costs/ (cpu.log, junit.xml,
# table.txt). Processor time is little disturbed by other load on the
# machine; wall time is.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"
build=$(cd "$1" && pwd)
shift
top=10
if [[ ${1:-} == --top ]]; then
  top=$2
  shift 2
fi
out=$build/test-costs
mkdir -p "$out"
rm -f "$out/cpu.log" "$out/junit.xml"
rc=0
start=$EPOCHREALTIME
cpu_seconds
cpu0=$CPU_SECONDS
TVX_WINE_CPU_LOG=$out/cpu.log bash "$here/wine-ctest.sh" "$build" --output-junit "$out/junit.xml" "$@" ||
  rc=$?
cpu_seconds
wall=$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')

python3 - "$out" "$top" "$wall" "$(awk -v a="$cpu0" -v b="$CPU_SECONDS" 'BEGIN { print b - a }')" <<'EOF' | tee "$out/table.txt"
import sys, xml.etree.ElementTree as ET
out, top, wall, cpu = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
walls = {}
try:
    for case in ET.parse(f"{out}/junit.xml").getroot().iter("testcase"):
        walls[case.get("name")] = (float(case.get("time", 0)), case.get("status", ""))
except (OSError, ET.ParseError):
    pass
rows = {}
for line in open(f"{out}/cpu.log"):
    name, own, machine = line.rstrip("\n").split("|")
    r = rows.setdefault(name, [0.0, 0.0, 0])
    r[0] += float(own); r[1] += float(machine); r[2] += 1
ordered = sorted(rows.items(), key=lambda x: -(x[1][0] + x[1][1]))
print(f"{'program (shard)':44} {'own CPU s':>10} {'machine s':>10} {'runs':>5}")
for name, (own, machine, runs) in ordered[:top]:
    print(f"{name:44} {own:10.1f} {machine:10.1f} {runs:5d}")
tot_own = sum(r[0] for r in rows.values()); tot_machine = sum(r[1] for r in rows.values())
print(f"{'all ' + str(len(rows)) + ' programs':44} {tot_own:10.1f} {tot_machine:10.1f}")
print(f"CTest entries: {len(walls)}, their wall seconds summed: {sum(w for w, _ in walls.values()):.1f}")
slow = sorted(walls.items(), key=lambda x: -x[1][0])[:top]
print("longest CTest entries (wall s): " + ", ".join(f"{n} {w:.0f}" for n, (w, _) in slow))
print(f"the run: {wall:.1f} s wall, {cpu:.1f} s CPU of the processes it waited for")
EOF
exit "$rc"
