#!/usr/bin/env python3
"""Samples a Windows program of the build under Wine with perf and names the
functions of its PE modules that the samples fall in.

perf cannot read PE files, and Wine copies most sections of a PE module into
memory it maps itself, so perf's own report shows bare addresses. This
script runs the program with Wine's module-load trace on (which prints every
module's load address), records it with `perf record`, and maps each sampled
address to its module and, through the module's symbol table
(x86_64-w64-mingw32-nm), to a function. Modules without symbols (Wine's own)
are reported whole.

  pe-profile.py [--top N] [--freq HZ] [--out DIR] -- PROGRAM.exe [ARGS...]
      records and reports; run it from the build folder, as wine-run is run
      (the program's environment, such as GTEST_FILTER, is passed through)
  pe-profile.py --report DIR [--top N]
      reports an earlier recording again

Prints the top functions by share of the program's samples (all threads),
then the share per module. DIR keeps perf.data and the load trace.

Callers (--callgraph with --callers TEXT) follow perf's frame-pointer walk,
which the 64-bit Windows frames GCC makes do not keep (their rbp points
anywhere in the frame), nor do Wine's own leaf routines. To see who calls
memcpy, memmove or memset, link a profiling build with an object of your own
that defines the three with a plain frame (push %rbp; mov %rsp, %rbp;
rep movsb or stosb), given to CMAKE_SHARED_LINKER_FLAGS and
CMAKE_EXE_LINKER_FLAGS: every module then carries its own copy, and
--callers ': mem' names the function that called it. --kernel-entries groups
the kernel's samples (page faults, system calls) by the program's frame that
entered the kernel, with that function's caller when it is such a leaf.
"""
import argparse
import bisect
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
NM = "x86_64-w64-mingw32-nm"
OBJDUMP = "x86_64-w64-mingw32-objdump"
WINE_DLLS = os.environ.get("WINE_DLLS", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows")


def record(args):
    os.makedirs(args.out, exist_ok=True)
    trace = os.path.join(args.out, "loaddll.txt")
    data = os.path.join(args.out, "perf.data")
    env = dict(os.environ)
    env["WINEDEBUG"] = "+loaddll"
    prefix = env.get("WINEPREFIX") or os.path.join(os.getcwd(), "wineprefix")
    cmd = ["perf", "record", "-q", "-F", str(args.freq), "-o", data] + \
        (["-g"] if args.callgraph else []) + ["--",
           os.path.join(HERE, "wine-run"), "--prefix", prefix] + args.command
    with open(trace, "w") as err:
        # Wine's trace goes to standard error; the program's own output stays.
        rc = subprocess.call(cmd, env=env, stderr=err)
    with open(os.path.join(args.out, "cwd.txt"), "w") as f:
        f.write(os.getcwd())
    print(f"program exit status {rc}", file=sys.stderr)


def wine_to_unix(path, cwd):
    # The build's modules live under bin/ of the folder the program ran in;
    # a Z: path is a Unix path.
    path = path.replace("\\\\", "\\")
    if re.match(r"^[Zz]:", path):
        return path[2:].replace("\\", "/")
    name = path.replace("\\", "/").rsplit("/", 1)[-1]
    for sub in ("bin", "."):
        p = os.path.join(cwd, sub, name)
        if os.path.exists(p):
            return p
    return None


def image_info(path):
    out = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True).stdout
    base = int(re.search(r"ImageBase\s+([0-9a-fA-F]+)", out).group(1), 16)
    size = int(re.search(r"SizeOfImage\s+([0-9a-fA-F]+)", out).group(1), 16)
    return base, size


_infos = {}


def image_info_cached(path):
    if path not in _infos:
        _infos[path] = image_info(path)
    return _infos[path]


def symbols(path):
    out = subprocess.run([NM, "-C", "-n", "--defined-only", path], capture_output=True,
                         text=True).stdout
    addrs, names = [], []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            addrs.append(int(parts[0], 16))
            names.append(parts[2])
    return addrs, names


def report(args):
    d = args.report
    cwd = open(os.path.join(d, "cwd.txt")).read().strip()
    modules = []  # (start, end, name, unix path or None)
    load = re.compile(r'Loaded L"([^"]+)" at ([0-9A-Fa-f]+): (\w+)')
    for line in open(os.path.join(d, "loaddll.txt"), errors="replace"):
        m = load.search(line)
        if not m:
            continue
        path, start = m.group(1), int(m.group(2), 16)
        if m.group(3) == "native":
            unix = wine_to_unix(path, cwd)
        else:
            # Wine's own modules: their PE files carry symbol tables too.
            unix = os.path.join(WINE_DLLS, path.replace("\\\\", "\\").rsplit("\\", 1)[-1].lower())
            if not os.path.exists(unix):
                unix = None
        size = 0
        if unix:
            try:
                _, size = image_info(unix)
            except (AttributeError, OSError):
                unix = None
        modules.append([start, start + size, path.replace("\\\\", "\\").rsplit("\\", 1)[-1], unix])
    native = [m for m in modules if m[3]]
    native.sort()
    starts = [m[0] for m in native]
    tables = {}

    def name_of(ip, dso):
        path = dso.strip("()")
        if path.lower().endswith((".dll", ".exe")) and os.path.isfile(path):
            # A module Wine mapped straight from its file: perf may give the
            # address as an offset in the file, which is then the RVA.
            if path not in tables:
                tables[path] = (image_info(path)[0], symbols(path))
            base, (addrs, names) = tables[path]
            if ip < image_info_cached(path)[1]:
                j = bisect.bisect_right(addrs, base + ip) - 1
                name = os.path.basename(path)
                return name, f"{name}: {names[j] if j >= 0 else '?'}"
        # Other processes (Wine's services) load other modules at the same
        # addresses: the nearest module below may not be the one that holds ip.
        i = bisect.bisect_right(starts, ip) - 1
        while i >= 0 and ip >= native[i][1]:
            i -= 1
        if i >= 0:
            start, _, name, unix = native[i]
            if unix not in tables:
                tables[unix] = (image_info(unix)[0], symbols(unix))
            base, (addrs, names) = tables[unix]
            j = bisect.bisect_right(addrs, base + ip - start) - 1
            return name, f"{name}: {names[j] if j >= 0 else '?'}"
        name = os.path.basename(dso.strip("()")) or "?"
        return name, f"{name}: (outside the build's modules)"

    # One sample: its header line, then (recorded with -g) one line per frame.
    script = subprocess.run(["perf", "script", "-i", os.path.join(d, "perf.data"), "-F",
                             "comm,ip,dso"], capture_output=True, text=True,
                            errors="replace").stdout
    samples, current = [], None
    for line in script.splitlines():
        parts = line.split()
        if not parts:
            current = None
            continue
        try:
            ip = int(parts[-2], 16)
        except (ValueError, IndexError):
            ip = None
        # Frames of a -g recording are indented with a tab; every other line
        # begins a sample (perf pads the command name with spaces).
        if not line.startswith("\t") or current is None:
            current = []
            samples.append(current)
            if ip is None:
                continue  # a header line of a -g recording
        if ip is not None:
            current.append((ip, parts[-1]))
    funcs, mods, callers, entries, total = {}, {}, {}, {}, 0
    for chain in samples:
        if not chain:
            continue
        total += 1
        name, key = name_of(*chain[0])
        funcs[key] = funcs.get(key, 0) + 1
        mods[name] = mods.get(name, 0) + 1
        if args.kernel_entries and name == "[kernel.kallsyms]":
            # Where the program entered the kernel (a fault or a system
            # call): the first frame outside the kernel, and above it the
            # first of the build's functions when that frame is not one.
            user = [f for f in chain[1:] if not f[1].startswith("([kernel")]
            where = name_of(*user[0])[1] if user else "(no user frame)"
            if "outside" in where:
                for ip, dso in user[1:]:
                    up = name_of(ip, dso)[1]
                    if "outside" not in up:
                        where += "  <-  " + up
                        break
            elif len(user) > 1:
                # A leaf the build links in (memcpy and the like): its caller.
                up = name_of(*user[1])[1]
                if "outside" not in up:
                    where += "  <-  " + up
            entries[where] = entries.get(where, 0) + 1
        if args.callers and args.callers in key:
            # The first frame of the build's own modules above the leaf.
            for ip, dso in chain[1:]:
                _, up = name_of(ip, dso)
                if "outside" not in up and up != key:
                    callers[up] = callers.get(up, 0) + 1
                    break
            else:
                callers["(no caller found)"] = callers.get("(no caller found)", 0) + 1
    if not total:
        print("no samples")
        return
    print(f"{total} samples")
    for key, n in sorted(funcs.items(), key=lambda kv: -kv[1])[:args.top]:
        print(f"{100.0 * n / total:6.2f}%  {key}")
    if args.callers:
        print(f"callers of {args.callers} (needs a recording with -g; frame pointers only):")
        for key, n in sorted(callers.items(), key=lambda kv: -kv[1])[:args.top]:
            print(f"{100.0 * n / total:6.2f}%  {key}")
    if args.kernel_entries:
        print("kernel samples by where the program entered the kernel (needs -g):")
        for key, n in sorted(entries.items(), key=lambda kv: -kv[1])[:args.top]:
            print(f"{100.0 * n / total:6.2f}%  {key}")
    print("per module:")
    for key, n in sorted(mods.items(), key=lambda kv: -kv[1])[:args.top]:
        print(f"{100.0 * n / total:6.2f}%  {key}")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--top", type=int, default=25)
    p.add_argument("--freq", type=int, default=499)
    p.add_argument("--out", default="pe-profile")
    p.add_argument("--report", metavar="DIR")
    p.add_argument("--callgraph", action="store_true", help="record call chains (perf -g)")
    p.add_argument("--callers", metavar="TEXT",
                   help="also list the callers of the functions whose name holds TEXT")
    p.add_argument("--kernel-entries", action="store_true",
                   help="also group the kernel's samples by the program's frame that entered it")
    p.add_argument("command", nargs=argparse.REMAINDER)
    args = p.parse_args()
    if args.command and args.command[0] == "--":
        args.command = args.command[1:]
    if not args.report:
        if not args.command:
            p.error("no program to run")
        record(args)
        args.report = args.out
    report(args)


if __name__ == "__main__":
    main()
