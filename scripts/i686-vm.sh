#!/usr/bin/env bash
# Runs the 32-bit Windows build's test programs under 32-bit Wine in an
# emulated x86_64 machine.
#
# These machines' kernel runs no 32-bit code at all, and user-mode emulation
# cannot run a program that starts a second thread (it keeps one descriptor
# table for every thread, so threads run on each other's thread-local
# storage). A whole emulated machine (QEMU's TCG, no KVM) booting Debian's
# amd64 kernel, which runs 32-bit code, can. The machine sees this machine's
# root file system read-only over 9p, so the wine32 installed here is what runs
# inside; the Wine prefix lives on an ext4 image attached as a snapshot (every
# run starts from the same clean prefix and several machines may run at once);
# the build's programs go in on a second ext4 image made for the run (also a
# snapshot), and one shared folder per run carries the jobs in and the
# results out.
#
#   i686-vm.sh setup
#       (root; scripts/setup.sh calls it) the kernel, its modules, the initrd
#       and the Wine prefix image, kept in the dependency prefix per kernel
#       and Wine version: a second run takes a moment.
#   i686-vm.sh ctest BUILD-DIR [CTEST ARGS...]
#       runs the tests of an i686 build that the CTest arguments select in
#       one or more machines at once (longest first, the chains of tests
#       shared out so that the machines end together, tests sharing a
#       resource lock one after another), then reports them through CTest:
#       one CTest test per test, as under wine64.
#   i686-vm.sh exec PROGRAM [ARGS...]
#       CTest's emulator in the i686 build: prints what the last `ctest` run
#       brought back for this program and its arguments, or, when it has
#       none, boots a machine for this one program.
#
# Settings: I686VM_MACHINES (machines at once; default: one per two
# processors this process may use, at most 4), I686VM_SMP (processors of each
# machine, default 1), I686VM_JOBS (tests at once in each machine, default
# 1; each test's limit is multiplied by the tests that share a processor),
# I686VM_MEMORY (MB per machine, default 4096), I686VM_DIR (where setup
# keeps its files; default $TVX_DEPS_DIR/i686vm). Tests' limits are held on
# the host (see run_machines).
#
# One processor per machine: a machine of two emulated processors did the
# same work two to three times slower on a busy host, every Wine process
# start and Wine server call paying for cross-processor wake-ups, lock spins
# and page-table flushes whose other side waits for a host thread. Separate
# one-processor machines share nothing but the read-only files. Two tests at
# once on one processor took a tenth longer than one after the other: their
# waits are short, their switches cost a flush of the emulated TLB.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/common.sh"

vm_root=${I686VM_DIR:-$TVX_DEPS_DIR/i686vm}
smp=${I686VM_SMP:-1}
machines=${I686VM_MACHINES:-$(($(nproc) / 2))}
((machines < 1)) && machines=1
((machines > 4)) && machines=4
jobs=${I686VM_JOBS:-1}
memory=${I686VM_MEMORY:-4096}
# Bump when the machine's files below change, to rebuild them.
readonly vm_recipe=4
# The emulated machine's kernel command line, less the console and the
# machine's number (see boot).
readonly kernel_options="mitigations=off init_on_alloc=0 hardened_usercopy=off \
randomize_kstack_offset=off cgroup_disable=memory lsm=capability audit=0 tsc=reliable nowatchdog"
# The kernel modules the initrd loads, in order: virtio, 9p, ext4.
readonly modules="virtio_ring virtio virtio_pci_modern_dev virtio_pci_legacy_dev virtio_pci
  9pnet 9pnet_virtio netfs fscache 9p virtio_blk crc32c_generic crc16 mbcache jbd2 ext4"
# Wine inside the machine: a 32-bit prefix, no Mono or Gecko installers, no
# desktop menu entries (one more Wine process at every start).
readonly wine_env='export HOME=/tmp WINEPREFIX=/tmp/pfx WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" PATH=/usr/sbin:/usr/bin:/sbin:/bin'

# The planner: from CTest's description of the selected tests (json-v1), the
# chains of jobs for the machine; afterwards, the results kept under each
# test's key and the seconds each test took (the next run's order).
planner=$(cat <<'EOF'
import hashlib, json, os, shlex, sys, time

PREFIXES = ("GTEST_", "QS_", "TVX_")

def settings(env):
    return {k: v for k, v in env.items() if k.startswith(PREFIXES) and k != "TVX_I686_RESULTS"}

def key(program, args, folder, env):
    listed = sorted(f"{k}={v}" for k, v in settings(env).items())
    fields = [program, str(len(args)), *args, os.path.realpath(folder), *listed]
    return hashlib.sha1("".join(f + "\0" for f in fields).encode()).hexdigest()

def read_costs(path):
    costs = {}
    if os.path.exists(path):
        for line in open(path):
            name, _, secs = line.rpartition(" ")
            if name:
                costs[name] = float(secs)
    return costs

def plan(build, run, costs_path, machines):
    tests = json.load(sys.stdin).get("tests", [])
    costs = read_costs(costs_path)
    inside = lambda p: "/tmp/build" + p[len(build):] if p == build or p.startswith(build + "/") else None
    jobs = []
    for t in tests:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        command = t.get("command") or []
        if props.get("DISABLED") or len(command) < 3 or not command[0].endswith("i686-vm.sh") or command[1] != "exec":
            continue  # a host command: CTest runs it as it is
        program, args = command[2], command[3:]
        folder = props.get("WORKING_DIRECTORY", build)
        env = dict(os.environ)
        extra = []
        for entry in props.get("ENVIRONMENT", []):
            name, _, value = entry.partition("=")
            env[name] = value
            extra.append(entry)
        vm_env = [f"{k}={v}" for k, v in settings(env).items()]
        vm_env += [e for e in extra if not e.startswith(PREFIXES)]
        vm_program = inside(os.path.realpath(program))
        if vm_program is None:
            continue
        vm_folder = inside(os.path.realpath(folder)) or "/tmp/build/work"
        vm_args = [inside(a) or a for a in args]
        locks = props.get("RESOURCE_LOCK", [])
        jobs.append(dict(name=t["name"], key=key(program, args, folder, env),
                         limit=int(float(props.get("TIMEOUT", 1500))),
                         cost=costs.get(t["name"], float(props.get("COST", 0)) or 60.0),
                         locks=locks if isinstance(locks, list) else [locks],
                         line=["job", str(len(jobs)), None, vm_folder, *vm_env, "--", vm_program, *vm_args]))
    # Tests that share a resource lock run one after another in one chain.
    owner = {}
    chains = []
    for j in jobs:
        found = {owner[l] for l in j["locks"] if l in owner}
        chain = [j]
        for c in found:
            chain += chains[c]
            chains[c] = []
        chains.append(chain)
        for x in chain:
            for l in x["locks"]:
                owner[l] = len(chains) - 1
    chains = [sorted(c, key=lambda x: -x["cost"]) for c in chains if c]
    chains.sort(key=lambda c: -sum(x["cost"] for x in c))
    # Each chain, longest first, to the machine with the least work so far;
    # a machine with no chain is not started.
    load = [0.0] * machines
    index = {}
    for n, chain in enumerate(chains):
        m = load.index(min(load))
        load[m] += sum(x["cost"] for x in chain)
        os.makedirs(f"{run}/share/chains/{m}", exist_ok=True)
        with open(f"{run}/share/chains/{m}/{n:04d}", "w") as f:
            f.write("source /tmp/share/lib.sh\n")
            for j in chain:
                j["line"][2] = str(j["limit"])
                f.write(" ".join(shlex.quote(w) for w in j["line"]) + "\n")
                index[j["line"][1]] = dict(name=j["name"], key=j["key"])
    json.dump(index, open(f"{run}/jobs.json", "w"))
    # A bound on the whole machine: every test's own limit, one after another.
    print(sum(j["limit"] + 10 for j in jobs) + 300 if jobs else 0)

def collect(run, results, costs_path):
    index = json.load(open(f"{run}/jobs.json")) if os.path.exists(f"{run}/jobs.json") else {}
    costs = read_costs(costs_path)
    out = f"{run}/share/out"
    for jid, j in sorted(index.items(), key=lambda x: int(x[0])):
        base = f"{results}/{j['key']}"
        try:
            rc = open(f"{out}/{jid}.rc").read().strip()
            os.replace(f"{out}/{jid}.log", base + ".log")
            # The watchdog's figures (none when it failed).
            secs = "0"
            if os.path.exists(f"{out}/{jid}.secs"):
                secs = open(f"{out}/{jid}.secs").read().strip()
                costs[j["name"]] = float(secs)
            if os.path.exists(f"{out}/{jid}.wall"):
                os.replace(f"{out}/{jid}.wall", base + ".wall")
        except OSError:
            rc, secs = "125", "0"
            with open(base + ".log", "w") as f:
                f.write(f"*** no result: the emulated 32-bit machine did not run this test; see {run}/console-*.log\n")
        open(base + ".rc", "w").write(rc + "\n")
        open(base + ".secs", "w").write(secs + "\n")
        print(f"  {j['name']}: exit status {rc}, {secs} s", file=sys.stderr)
    with open(costs_path, "w") as f:
        for name, secs in sorted(costs.items()):
            f.write(f"{name} {secs}\n")

def stood_still(pid):
    """Nanoseconds each thread of a process has waited for a host processor
    while it could run (the second figure of its schedstat)."""
    waits = {}
    try:
        tasks = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return waits
    for tid in tasks:
        try:
            waits[tid] = int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[1])
        except (OSError, IndexError, ValueError):
            pass
    return waits

def watch(run, factor):
    # Every test's limit on the host's clocks: from when its start mark
    # appears in the shared folder until its exit status does, less the
    # time its machine stood still for want of a host processor. In each
    # step that is the longest wait of any of the machine's threads (its
    # emulated processor, or the thread that serves its disks and shared
    # folders while the processor waits for them); the guest's own clock
    # does not count at all.
    out, stop = f"{run}/share/out", f"{run}/share/stop"
    os.makedirs(stop, exist_ok=True)
    still = {}      # machine -> seconds it stood still so far
    last = {}       # machine -> (pid, {thread: wait ns})
    jobs = {}       # id -> dict(start, still0, limit, machine, stopped)
    done = set()
    step = 0.5
    def pid_of(m):
        try:
            return int(open(f"{run}/qemu-{m}.pid").read().split()[0])
        except (OSError, IndexError, ValueError):
            return None
    def sample():
        for m in {j["machine"] for j in jobs.values()} | set(last):
            pid = pid_of(m)
            if pid is None:
                continue
            now = stood_still(pid)
            old_pid, before = last.get(m, (pid, {}))
            if old_pid == pid and before:
                grown = max((now[t] - before.get(t, 0) for t in now), default=0)
                still[m] = still.get(m, 0.0) + min(max(grown, 0) / 1e9, step * 4)
            last[m] = (pid, now)
    def effective(j, now):
        return now - j["start"] - (still.get(j["machine"], 0.0) - j["still0"])
    def scan(final):
        now = time.monotonic()
        try:
            names = os.listdir(out)
        except OSError:
            names = []
        for name in names:
            jid, _, kind = name.partition(".")
            if kind == "start" and jid not in jobs:
                try:
                    limit, machine = open(f"{out}/{name}").read().split()[:2]
                except (OSError, ValueError):
                    continue  # still being written
                jobs[jid] = dict(start=now, limit=float(limit) * factor, machine=machine,
                                 still0=still.get(machine, 0.0), stopped=None)
                last.setdefault(machine, (pid_of(machine), {}))
        for jid, j in jobs.items():
            if jid in done:
                continue
            secs = effective(j, now)
            if os.path.exists(f"{out}/{jid}.rc"):
                done.add(jid)
                open(f"{out}/{jid}.secs", "w").write(f"{secs:.1f}\n")
                open(f"{out}/{jid}.wall", "w").write(f"{now - j['start']:.1f}\n")
            elif final:
                continue
            elif j["stopped"] is None and secs > j["limit"]:
                j["stopped"] = secs
                open(f"{stop}/{jid}", "w").close()
            elif j["stopped"] is not None and secs > j["stopped"] + 120:
                # The machine did not end the test: it is stuck as a whole.
                pid = pid_of(j["machine"])
                if pid is not None and run in open(f"/proc/{pid}/cmdline", errors="replace").read():
                    os.kill(pid, 9)
                j["stopped"] = float("inf")
    while not os.path.exists(f"{run}/watch.end"):
        sample()
        scan(False)
        time.sleep(step)
    sample()
    scan(True)

if sys.argv[1] == "plan":
    plan(os.path.realpath(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]))
elif sys.argv[1] == "watch":
    watch(sys.argv[2], float(sys.argv[3]))
else:
    collect(*sys.argv[2:5])
EOF
)

# The folder of the machine's files that `setup` made last.
current_vm() {
  local key
  key=$(cat "$vm_root/current" 2>/dev/null) || die "no emulated machine: run scripts/setup.sh"
  [[ -f $vm_root/$key/ready ]] || die "the emulated machine in $vm_root/$key is incomplete: run scripts/setup.sh"
  echo "$vm_root/$key"
}

# boot VM-DIR RUN-DIR LIMIT [DRIVE-OPTIONS [MACHINE]]: boots a machine, which
# runs RUN-DIR/share/job.sh and powers off; its console goes to
# RUN-DIR/console-MACHINE.log. MACHINE (default 0) tells the job which of the
# run's machines it is (on the kernel command line). A run's programs, when
# RUN-DIR/build.img holds them, are its second disk (a snapshot too: what the
# tests write there goes when the machine ends, and machines of one run may
# share it).
boot() {
  local vm=$1 run=$2 limit=$3 drive=${4-,snapshot=on} machine=${5:-0} build_disk=()
  # The kernel unpacked, when setup could (see unpack_kernel).
  local kernel=$vm/vmlinuz
  [[ -f $vm/vmlinux ]] && kernel=$vm/vmlinux
  if [[ -f $run/build.img ]]; then
    build_disk=(-drive "file=$run/build.img,if=virtio,format=raw,snapshot=on,cache=unsafe")
  fi
  # --foreground keeps the machine in this process group, so that stopping
  # the caller stops the machine.
  #
  # The processor: QEMU's most capable one, less three features. With SMAP
  # every Wine process died in a kernel fault on the iret that returns to its
  # 32-bit code; la57 went in the same step. Without ERMS ("fast" rep movsb
  # and stosb) the guest's kernel and C library copy and clear with rep
  # movsq or vector moves: the emulation runs a rep movsb or stosb a byte per
  # step, 200 MB/s against 2.7 GB/s for SSE stores, and the kernel used them
  # for every page it clears and every read and write it copies (in the
  # machine: 160 MB of page faults 1.2 s, now 0.5 s; 64 MB through a pipe
  # 0.69 s, now 0.14 s; glibc's memset of 80 MB 0.21 s, now 0.016 s). The
  # tests' code needs only SSE2, which the machine still has.
  #
  # mitigations=off: the machine runs nothing but the tests, and the
  # kernel's defences against speculation (retpolines on every indirect
  # call, the return stack filled at each task switch) are pure cost under
  # emulation. These two and the services started by the first test (see
  # the job) took CI's 32-bit tests from 404-440 host processor seconds to
  # 325-345 (one machine on two processors of a busy host, runs alternated).
  #
  # The rest of the kernel's hardening and bookkeeping goes for the same
  # reason; under emulation every system call, page fault and task switch
  # pays for it in emulated instructions, and a Wine process makes a
  # thousand calls to its server just to start: no zeroing of every kernel
  # allocation (init_on_alloc=0; pages given to programs are still cleared),
  # no checks of copies to and from programs, no random offset of the kernel
  # stack at each call, no memory cgroup accounting, no security modules
  # (lsm=capability; with AppArmor alone turned off, SELinux took its place
  # without a policy and still checked every file access: about 2 % of the
  # machine's time in a test of many small files) and no audit hooks
  # (nothing in the machine uses them), no lockup detector. The
  # clock stays the processor's time stamp counter (tsc=reliable): the
  # check against the emulated HPET is skipped, which on a loaded host
  # could otherwise switch the clock to the HPET, an emulated device read at
  # every time query. Together they took a tenth off the processor time of
  # a Wine start and a server-heavy test (three simultaneous pairs on the
  # same two processors, each pair in the same direction).
  #
  # tb-size: the buffer of translated code, 128 MB instead of QEMU's 1 GB.
  # Every test program starts processes whose code is translated afresh,
  # and the translations of processes that have ended stay behind until the
  # buffer is full: a run filled about 800 MB of the 1 GB, each new stretch
  # of it fresh host memory (first touches are dear on these machines), and
  # the table of translations, searched at every jump the cache of recent
  # jumps misses (after each switch of address space: every Wine server
  # call), grew with it. A smaller buffer is emptied a few times a run and
  # what is still in use (the kernel, Wine, the running test) translated
  # again, which costs less: the machine's largest memory went from 1.66 GB
  # to 0.86 GB, and the host processor time of CI's 32-bit tests to 0.82
  # and 0.73 of what it was (two simultaneous pairs of whole runs on two
  # processors each, swapped, on a busy host).
  # cache=unsafe (not for setup, which writes the prefix to keep): QEMU
  # ignores the guest's flushes. What the tests write goes with the
  # machine, and each flush (an fsync of a written file: the export
  # plug-ins make every file durable before renaming it into place; a
  # journal commit) otherwise waited for the host's disk.
  local cache=
  [[ $drive == *snapshot=on* ]] && cache=,cache=unsafe
  timeout --foreground "$limit" qemu-system-x86_64 -accel tcg,thread=multi,tb-size=128 \
    -name "tvx-i686-$machine,debug-threads=on" -pidfile "$run/qemu-$machine.pid" \
    -cpu max,-smap,-la57,-erms -smp "$smp" -m "$memory" -nographic -no-reboot -nic none \
    -kernel "$kernel" -initrd "$vm/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 $kernel_options tvx.machine=$machine" \
    -drive "file=$vm/prefix.img,if=virtio,format=raw$drive$cache" "${build_disk[@]}" \
    -fsdev local,id=r,path=/,security_model=none,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=r,mount_tag=hostroot \
    -fsdev local,id=w,path="$run/share",security_model=none \
    -device virtio-9p-pci,fsdev=w,mount_tag=share >"$run/console-$machine.log" 2>&1 </dev/null || true
}

# The machine's first process: mounts this machine's root (read-only), the
# run's shared folder and the prefix image, runs the job inside the root and
# powers off.
init_script() {
  cat <<EOF
#!/bin/busybox sh
/bin/busybox mkdir -p /sbin /usr/bin /usr/sbin /proc /sys /dev /host
/bin/busybox --install -s
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
for m in $(echo $modules); do insmod /mods/\$m.ko; done
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=1048576,cache=loose hostroot /host || echo MOUNTFAIL root
for d in proc sys dev; do mount --bind /\$d /host/\$d; done
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /host/dev/pts; mount -t tmpfs tmpfs /host/dev/shm
for d in tmp run root var/tmp; do mount -t tmpfs tmpfs /host/\$d; done
mkdir -p /host/tmp/share /host/tmp/pfx
mount -t 9p -o trans=virtio,version=9p2000.L,msize=1048576 share /host/tmp/share || echo MOUNTFAIL share
mount -t ext4 /dev/vda /host/tmp/pfx || echo MOUNTFAIL prefix
echo "BOOTED \$(cut -d' ' -f1 /proc/uptime)"
chroot /host /bin/bash /tmp/share/job.sh
echo "JOBRC \$? \$(cut -d' ' -f1 /proc/uptime)"
umount /host/tmp/pfx; sync; echo o > /proc/sysrq-trigger; sleep 10
EOF
}

# make_initrd VM-DIR: the initrd from the kept modules, busybox and the init
# script; made again whenever the script changes.
make_initrd() {
  local vm=$1 tree
  if [[ -f $vm/initrd.gz ]] && cmp -s <(init_script) "$vm/init"; then
    return
  fi
  tree=$(mktemp -d)
  mkdir -p "$tree/bin"
  cp -a "$vm/mods" "$tree/mods"
  cp /bin/busybox "$tree/bin/busybox"
  init_script >"$tree/init"
  chmod +x "$tree/init"
  (cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1 >"$vm/initrd.gz.new")
  mv "$vm/initrd.gz.new" "$vm/initrd.gz"
  init_script >"$vm/init"
  rm -rf "$tree"
}

# unpack_kernel VM-DIR: VM-DIR/vmlinux, the kernel of VM-DIR/vmlinuz
# unpacked, when it is an xz or gzip stream holding an ELF image with an
# entry for booting straight into 32-bit protected mode (PVH), which QEMU
# loads as it is. The packed kernel unpacks itself at every boot, in
# emulated code: about four of the fifteen host processor seconds of a
# boot, and a third of its time on the clock. Without such an entry the
# machine boots the packed kernel.
unpack_kernel() {
  python3 - "$1" <<'EOF'
import lzma, struct, sys, zlib

vm = sys.argv[1]
packed = open(f"{vm}/vmlinuz", "rb").read()

def unpacked():
    # Each place where an xz or gzip stream may start, until one unpacks
    # to an ELF image (what follows the stream is left alone).
    for magic, stream in ((b"\xfd7zXZ\x00", lzma.LZMADecompressor),
                          (b"\x1f\x8b\x08", lambda: zlib.decompressobj(31))):
        at = packed.find(magic)
        while at >= 0:
            try:
                data = stream().decompress(packed[at:])
            except (lzma.LZMAError, zlib.error):
                data = b""
            if data.startswith(b"\x7fELF"):
                return data
            at = packed.find(magic, at + 1)
    return None

def has_pvh_entry(elf):
    # 64-bit little-endian ELF: its notes, looking for Xen's note 18
    # (the 32-bit physical entry point).
    if elf[4] != 2 or elf[5] != 1:
        return False
    phoff, = struct.unpack_from("<Q", elf, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x36)
    for i in range(phnum):
        kind, _, offset, _, _, size = struct.unpack_from("<IIQQQQ", elf, phoff + i * phentsize)
        if kind != 4:  # PT_NOTE
            continue
        at, end = offset, offset + size
        while at + 12 <= end:
            namesz, descsz, note = struct.unpack_from("<III", elf, at)
            name = elf[at + 12:at + 12 + namesz].rstrip(b"\0")
            if name == b"Xen" and note == 18:
                return True
            at += 12 + (namesz + 3) // 4 * 4 + (descsz + 3) // 4 * 4
    return False

elf = unpacked()
if elf and has_pvh_entry(elf):
    open(f"{vm}/vmlinux", "wb").write(elf)
EOF
}

setup() {
  [[ $(id -u) == 0 ]] || die "run as root"
  local kernel_pkg kernel_version wine_version key
  kernel_pkg=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
  [[ -n $kernel_pkg ]] || die "no kernel package found behind linux-image-amd64"
  kernel_version=$(apt-cache show --no-all-versions "$kernel_pkg" | awk '/^Version:/ { print $2; exit }')
  wine_version=$(dpkg-query -W -f='${Version}' wine32:i386)
  key=$(echo "${kernel_pkg#linux-image-}_${kernel_version}_wine-${wine_version}_r$vm_recipe" | tr -c 'A-Za-z0-9._+\n-' _)
  local vm=$vm_root/$key
  if [[ -f $vm/ready ]]; then
    make_initrd "$vm"
    echo "$key" >"$vm_root/current"
    return
  fi
  log "making the emulated 32-bit machine $key"
  rm -rf "$vm" && mkdir -p "$vm/mods"
  (cd "$vm" && apt-get download -q -o APT::Sandbox::User=root "$kernel_pkg" >/dev/null &&
    dpkg-deb -x "$kernel_pkg"_*.deb kernel)
  cp "$vm"/kernel/boot/vmlinuz-* "$vm/vmlinuz"
  unpack_kernel "$vm"
  local m f
  for m in $modules; do
    f=$(find "$vm/kernel/lib/modules" -name "$m.ko" | head -n1)
    [[ -n $f ]] || die "kernel module $m not in $kernel_pkg"
    cp "$f" "$vm/mods/"
  done
  rm -rf "$vm/kernel" "$vm"/*.deb
  make_initrd "$vm"

  # The prefix is made once, inside the machine, and written into the image
  # (not a snapshot).
  truncate -s 1500M "$vm/prefix.img"
  mkfs.ext4 -q -L wineprefix "$vm/prefix.img"
  local run=$vm/setup-run
  mkdir -p "$run/share"
  # The Wine tests' prefix settings (scripts/wine-settings.reg; why each one,
  # in scripts/wine-ctest.sh), imported in one program start: no crash
  # dialog, no window manager, the event log and plug-and-play services on
  # demand and no HID or USB bus devices, so that each machine's first test
  # starts three Wine processes fewer.
  cp "$here/wine-settings.reg" "$run/share/settings.reg"
  cat >"$run/share/job.sh" <<EOF
$wine_env
wine wineboot -i >/tmp/share/wineboot.log 2>&1; rc=\$?
wine reg import 'Z:\\tmp\\share\\settings.reg' >>/tmp/share/wineboot.log 2>&1 || rc=1
wineserver -w; echo \$rc >/tmp/share/wineboot.rc
EOF
  boot "$vm" "$run" 1200 ""
  grep -q '^0$' "$run/share/wineboot.rc" 2>/dev/null ||
    die "the Wine prefix was not made; see $run/console-0.log and $run/share/wineboot.log"
  rm -rf "$run"
  touch "$vm/ready"
  echo "$key" >"$vm_root/current"
  # Machines of older kernel or Wine versions are not used again.
  for f in "$vm_root"/*/; do
    [[ ${f%/} == "$vm" ]] || rm -rf "$f"
  done
  log "emulated 32-bit machine ready"
}

# The job of a test run, inside each machine: mounts the disk of the build's
# programs (a program mapped from the 9p share comes back with zeroed pages,
# and copying them off the share took most of a minute), starts a display,
# the Wine server and services once, then runs this machine's chains of
# tests (chains/MACHINE/), I686VM_JOBS at once.
write_run_job() { # RUN-DIR
  {
    echo "$wine_env"
    echo "jobs=$jobs"
    cat <<'EOF'
up() { echo "$1 $(cut -d' ' -f1 /proc/uptime)"; }
machine=$(sed -n 's/.*tvx\.machine=\([0-9]*\).*/\1/p' /proc/cmdline)
mkdir -p /tmp/build && mount -t ext4 -o noatime /dev/vdb /tmp/build || echo MOUNTFAIL build
# The temporary folder in memory: what the tests write there goes with the
# machine anyway, and on the prefix's disk every file made, written and
# removed went through the journal and the emulated disk.
for d in /tmp/pfx/drive_c/users/*/Temp; do mount -t tmpfs tmpfs "$d"; done
up MOUNTED
Xvfb :9 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:9
wineserver -p; up SERVER
# A process of ours on the desktop for the whole run (see desktop_program),
# started before any test so that it is there when the first test that
# works windows has the desktop made.
[[ -f /tmp/build/tvx-desktop.exe ]] && (cd /tmp && exec wine /tmp/build/tvx-desktop.exe >/dev/null 2>&1 &)
# The first test's Wine process starts the services (wineboot) and waits for
# them; a `wine wineboot` of its own before it cost three more process starts
# (the program launcher, a console host and wineboot again), seconds each.
# The display must be up before that test opens a window (bounded: 60 s).
for ((i = 0; i < 600; i++)); do [[ -S /tmp/.X11-unix/X9 ]] && break; sleep 0.1; done
up DISPLAY
ls /tmp/share/chains/"$machine"/* | xargs -P "$jobs" -n 1 bash
wineserver -k
EOF
  } >"$1/share/job.sh"
  # job ID LIMIT DIR [NAME=VALUE...] -- PROGRAM [ARGS...]: one test, its
  # output in out/ID.log, exit status in out/ID.rc. The test is timed and
  # held to its limit from the host (the watchdog in run_machines), which
  # the test learns of by its start mark, out/ID.start (the limit and this
  # machine's number), and which stops it by the file stop/ID. The guest's
  # clock has no say: a jump of it (its uptime was once seen to leap by a
  # day) ended four tests at once. The stop is the time-out's own, so the
  # exit status says "timed out" (124, or 137 when the test ignored the
  # request to end and was killed ten seconds later). The loop waits on a
  # pipe no one writes, a second at a time, without starting a process.
  cat >"$1/share/lib.sh" <<'EOF'
read -r cmdline </proc/cmdline
[[ $cmdline =~ tvx\.machine=([0-9]+) ]] && machine=${BASH_REMATCH[1]} || machine=0
mkfifo /tmp/tick.$$ && exec {tick}<>/tmp/tick.$$ && rm -f /tmp/tick.$$
job() {
  local id=$1 limit=$2 dir=$3 env=() pid rc
  shift 3
  while [[ $1 != -- ]]; do env+=("$1"); shift; done
  shift
  mkdir -p "$dir"
  echo "$limit $machine" >"/tmp/share/out/$id.start"
  (cd "$dir" && exec env "${env[@]}" timeout -k 10 0 wine "$@") >"/tmp/share/out/$id.log" 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if [[ -e /tmp/share/stop/$id ]]; then
      kill -ALRM "$pid"
      break
    fi
    # A time-out of the read is the second; any other failure sleeps.
    read -rt 1 -u "${tick:-0}" </dev/null
    (($? > 128)) || sleep 1
  done
  wait "$pid" && rc=0 || rc=$?
  echo "$rc" >"/tmp/share/out/$id.rc"
  echo "DONE $id rc=$rc"
}
EOF
}

# make_build_disk RUN-DIR: the machine's disk of the run's programs, an ext4
# image made from RUN-DIR/build (what the machine sees as /tmp/build), with
# room for what the tests write there. Sparse and without a journal: making
# it writes little more than the programs themselves.
make_build_disk() {
  local run=$1 used
  used=$(du -sm "$run/build" | cut -f1)
  rm -f "$run/build.img"
  truncate -s $((used * 2 + 4096))M "$run/build.img"
  PATH=$PATH:/usr/sbin:/sbin mkfs.ext4 -q -L tvxbuild -O ^has_journal -E lazy_itable_init=0 \
    -d "$run/build" "$run/build.img" || die "could not make the disk of the build's programs"
}

# desktop_program FOLDER: FOLDER/tvx-desktop.exe, scripts/desktop-keeper.c
# compiled when it is missing or older than its source. Run without
# arguments, it keeps the first desktop a test makes (three to six seconds
# of the emulated machine each) for the rest of the run, as it stays on the
# x86_64 tests' shared wineserver, and a run whose tests need none makes
# none.
desktop_program() {
  local exe=$1/tvx-desktop.exe
  if [[ ! -f $exe || $exe -ot $here/desktop-keeper.c ]]; then
    i686-w64-mingw32-gcc-posix -O2 -s -o "$exe" "$here/desktop-keeper.c" ||
      die "could not compile the desktop's keeper"
  fi
  echo "$exe"
}

# run_machines RUN-DIR LIMIT [FOLDER]: boots a machine for each folder of
# chains in RUN-DIR/share/chains (the programs in RUN-DIR/build), all at
# once, and prints their consoles' summary lines. FOLDER (default RUN-DIR)
# keeps the compiled desktop keeper from one run to the next.
run_machines() {
  local run=$1 limit=$2 vm m pids=() keeper watchdog
  vm=$(current_vm)
  write_run_job "$run"
  keeper=$(desktop_program "${3:-$run}")
  cp "$keeper" "$run/build/"
  make_build_disk "$run"
  mkdir -p "$run/share/out" "$run/share/stop"
  rm -f "$run/watch.end"
  # The tests' limits, held on the host (see watch in the planner): each
  # test's own, times the tests that share one emulated processor, so that
  # a machine running two at once gives each the time it would have alone.
  python3 -c "$planner" watch "$run" "$(((jobs + smp - 1) / smp))" &
  watchdog=$!
  # Each machine's bound on the host's wall clock is only a backstop for a
  # machine that ends no test at all: the watchdog holds each test to its
  # limit and ends a machine that does not stop a test it was told to, and
  # a host loaded several times over stretches the wall time of the same
  # work (three times the summed limits).
  for m in $(ls "$run/share/chains"); do
    boot "$vm" "$run" $((limit * 3)) ,snapshot=on "$m" &
    pids+=($!)
  done
  wait "${pids[@]}"
  touch "$run/watch.end"
  wait "$watchdog" || log "the emulated machines' watchdog failed: some tests have no time"
  for m in $(ls "$run/share/chains"); do
    grep -aE '^(BOOTED|MOUNTED|SERVER|DISPLAY|JOBRC|MOUNTFAIL)' "$run/console-$m.log" | tr -d '\r' |
      sed "s/^/machine $m: /" >&2 || true
  done
  rm -f "$run/build.img"
}

# The key under which a result is kept: the program, its arguments, its
# folder and the test settings in its environment (GTEST_*, QS_*, TVX_*),
# NUL-separated, hashed. The planner computes the same from CTest's
# description of the test.
result_key() { # PROGRAM ARGS...
  {
    printf '%s\0' "$1" "$(($# - 1))"
    shift
    printf '%s\0' "$@" "$(pwd -P)"
    env | awk '/^(GTEST_|QS_|TVX_)/ && !/^TVX_I686_RESULTS=/' | LC_ALL=C sort | tr '\n' '\0'
  } | sha1sum | cut -d' ' -f1
}

# Prints a kept result as the test's output and ends with its exit status.
replay() { # RESULT-BASE NAME
  local base=$1 rc
  cat "$base.log"
  rc=$(cat "$base.rc")
  # The seconds of the test's machine and, when the host was busy, the
  # seconds on the host's clock.
  local secs
  secs="$(cat "$base.secs") s"
  if [[ -f $base.wall ]] && awk -v w="$(cat "$base.wall")" -v s="$(cat "$base.secs")" 'BEGIN { exit !(w > s + 1) }'; then
    secs+=" ($(cat "$base.wall") s on the clock, the rest waiting for a host processor)"
  fi
  case $rc in
    124 | 137) echo "*** timed out in the emulated 32-bit machine after $secs" ;;
    125) ;;
    *) echo "[ran in the emulated 32-bit machine in $secs, exit status $rc]" ;;
  esac
  exit "$rc"
}

exec_one() { # PROGRAM ARGS...
  local key
  key=$(result_key "$@")
  if [[ -n ${TVX_I686_RESULTS:-} ]]; then
    # Inside `i686-vm.sh ctest`: every test it selected has its result; a
    # missing one means the planner and this key disagree.
    [[ -f $TVX_I686_RESULTS/$key.rc ]] ||
      die "no result of the emulated run for $* in $PWD (key $key)"
    replay "$TVX_I686_RESULTS/$key" "$1"
  fi
  # No kept result: a machine for this program alone. Its folder and the
  # programs beside it are copied in; the test's settings go with it.
  local program dir run
  program=$(readlink -f "$1")
  dir=$(dirname "$program")
  shift
  run=$(mktemp -d "${TMPDIR:-/tmp}/i686-vm.XXXXXX")
  trap 'rm -rf "$run"' EXIT
  mkdir -p "$run/share/chains/0" "$run/build"
  cp -al "$dir/." "$run/build/" 2>/dev/null || cp -a "$dir/." "$run/build/"
  local env=() name
  for name in $(compgen -e); do
    case $name in GTEST_* | QS_* | TVX_*) env+=("$name=${!name}") ;; esac
  done
  {
    echo "source /tmp/share/lib.sh"
    printf '%q ' job 0 "${TVX_I686_TIMEOUT:-1500}" /tmp/build/work "${env[@]}" -- \
      "/tmp/build/$(basename "$program")" "$@"
    echo
  } >"$run/share/chains/0/0"
  run_machines "$run" $((${TVX_I686_TIMEOUT:-1500} + 300))
  if [[ -f $run/share/out/0.rc ]]; then
    replay "$run/share/out/0" "$program"
  fi
  echo "*** no result: the emulated machine did not run the program; its console:"
  tail -n 40 "$run/console-0.log"
  exit 125
}

# ctest BUILD-DIR [CTEST ARGS]: the tests CTest would run with these
# arguments, in one machine, then CTest itself over the results.
ctest_run() {
  local build
  build=$(cd "$1" && pwd)
  shift
  local state=$build/i686-vm run=$build/i686-vm/run
  mkdir -p "$state"
  rm -rf "$run" "$state/results"
  mkdir -p "$run/share/chains" "$run/share/out" "$state/results"
  # The build's programs and its installed suite (the data folders of the
  # end-to-end tests start from it), linked rather than copied where the
  # file system allows it.
  mkdir -p "$run/build"
  for folder in bin suite; do
    [[ -d $build/$folder ]] || continue
    cp -al "$build/$folder" "$run/build/" 2>/dev/null || cp -a "$build/$folder" "$run/build/"
  done
  ctest --test-dir "$build" --show-only=json-v1 "$@" >"$run/tests.json"
  local limit
  limit=$(python3 -c "$planner" plan "$build" "$run" "$state/costs" "$machines" <"$run/tests.json")
  if [[ $limit != 0 ]]; then
    log "running $(find "$run/share/chains" -type f | grep -c .) chains of tests in $(ls "$run/share/chains" | wc -l)" \
      "emulated 32-bit machine(s) ($smp processor(s) each, $jobs tests at once in each)"
    run_machines "$run" "$limit" "$state"
  fi
  python3 -c "$planner" collect "$run" "$state/results" "$state/costs"
  # Replaying takes a moment per test: all at once (a -j of the caller's wins).
  TVX_I686_RESULTS=$state/results ctest --test-dir "$build" -j"$(nproc)" "$@"
}

case ${1:-} in
  setup) setup ;;
  exec) shift; exec_one "$@" ;;
  ctest) shift; ctest_run "$@" ;;
  *) echo "usage: $0 setup | ctest BUILD-DIR [CTEST ARGS...] | exec PROGRAM [ARGS...]" >&2; exit 2 ;;
esac
