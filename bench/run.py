#!/usr/bin/env python3
"""Benchmarks of the tolvex driver, each measured against a reference in the
same run.

    bench/run.py [--quick] [--only GROUP,...] [--reps N] [--timeout S] [--scratch DIR]

Builds the release preset's driver and passes and the two helper programs
of bench/ (null_pass, spawn_ref), installs them into a scratch tree
(build/bench unless --scratch says otherwise), generates the inputs and
prints the report on standard output; progress goes to standard error.

Every comparison runs its two commands alternately (A, B, A, B, ...) after
one untimed run of each, and reports the median wall-clock time of each
and the ratio of the medians. A case runs --reps pairs, or fewer (but at
least three) once it has used its time budget; when the first run of A
alone takes longer than the budget, that run is its only figure. A run
that takes longer than --timeout is stopped; the case then reports
"> timeout" (n = 0).

Groups: build, jobs, noexec, memmap, chips, memory.
"""
import argparse
import hashlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import make_chip_file  # noqa: E402
import make_map  # noqa: E402

BUILD_DIR = os.path.join(ROOT, "build", "default")
PASSES = ["srclst", "prep", "cfe", "cgen", "asmb", "lnkr", "hexconv", "fmtconv", "xref", "hexmrg"]
GROUPS = ["build", "jobs", "noexec", "memmap", "chips", "memory"]
CHIP = "30F6014"

MODES = {
    "full": dict(reps=21, budget=20.0, timeout=60.0, sources=(1, 100, 1000, 10000),
                 psect_maps=(10000, 100000, 1000000), class_blocks=10000, chips=(1000, 10000),
                 range_lines=12000),
    "quick": dict(reps=5, budget=3.0, timeout=20.0, sources=(1, 100, 1000),
                  psect_maps=(1000, 10000, 100000), class_blocks=1000, chips=(100, 1000),
                  range_lines=3000),
}
MIN_PAIRS = 3


def progress(text):
    sys.stderr.write(text + "\n")
    sys.stderr.flush()


def say(text=""):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()


def run_checked(argv, cwd=ROOT):
    done = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    if done.returncode != 0:
        sys.stderr.write(done.stdout)
        sys.exit("bench: %s failed" % " ".join(argv))


# --- running one command -------------------------------------------------

class Command:
    """One command of a comparison: what to run, where, and its expected exit status."""

    def __init__(self, label, argv, cwd, env, status=0):
        self.label = label
        self.argv = argv
        self.cwd = cwd
        self.env = env
        self.status = status


class Run:
    def __init__(self, ms, stopped):
        self.ms = ms
        self.stopped = stopped


_child = None
_stopped = False


def _on_alarm(signum, frame):
    global _stopped
    if _child:
        _stopped = True
        try:
            os.killpg(_child, signal.SIGKILL)
        except ProcessLookupError:
            pass  # it ended just now


signal.signal(signal.SIGALRM, _on_alarm)


def run_once(cmd, timeout, stdout=os.devnull):
    """Runs cmd with standard input, output and error on the null device
    (output to `stdout` when given); its wall-clock time in ms."""
    global _child, _stopped
    actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
               (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    os.chdir(cmd.cwd)
    _stopped = False
    signal.setitimer(signal.ITIMER_REAL, timeout)
    start = time.perf_counter_ns()
    _child = os.posix_spawn(cmd.argv[0], cmd.argv, cmd.env, file_actions=actions, setpgroup=0)
    try:
        _, status = os.waitpid(_child, 0)
    except KeyboardInterrupt:
        # The child has a process group of its own: the terminal's interrupt
        # does not reach it.
        os.killpg(_child, signal.SIGKILL)
        os.waitpid(_child, 0)
        raise
    end = time.perf_counter_ns()
    signal.setitimer(signal.ITIMER_REAL, 0)
    _child = None
    os.chdir(ROOT)
    if _stopped:
        return Run(None, True)
    code = os.waitstatus_to_exitcode(status)
    if code != cmd.status:
        done = subprocess.run(cmd.argv, cwd=cmd.cwd, env=cmd.env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, universal_newlines=True)
        sys.stderr.write(done.stdout[-3000:])
        sys.exit("bench: %s: exit status %d, expected %d" % (" ".join(cmd.argv[:4]), code, cmd.status))
    return Run((end - start) / 1e6, False)


class Result:
    def __init__(self, a, b):
        self.a = a  # list of Run
        self.b = b

    @staticmethod
    def _median(runs):
        if not runs or runs[0].stopped:
            return None
        return statistics.median(r.ms for r in runs)

    @property
    def a_ms(self):
        return self._median(self.a)

    @property
    def b_ms(self):
        return self._median(self.b)

    @property
    def pairs(self):
        """The number of timed runs of A (0 when it was stopped)."""
        return 0 if self.a[0].stopped else len(self.a)

    def ratio(self):
        if self.a_ms is None or self.b_ms is None or self.b_ms == 0:
            return None
        return self.a_ms / self.b_ms


def compare(a, b, opts, a_output=os.devnull):
    """A and B alternately; the untimed first run of A writes its output to a_output."""
    first_a = run_once(a, opts.timeout, a_output)
    run_once(b, opts.timeout)
    if first_a.stopped or first_a.ms > opts.budget * 1000:
        # A run of A exceeds the timeout (no figure) or the whole budget
        # (that run is the only one): B is measured on its own.
        return Result([first_a], [run_once(b, opts.timeout) for _ in range(MIN_PAIRS)])
    runs_a, runs_b = [], []
    start = time.monotonic()
    while len(runs_a) < opts.reps and (len(runs_a) < MIN_PAIRS or time.monotonic() - start < opts.budget):
        ra = run_once(a, opts.timeout)
        if ra.stopped:
            return Result([ra], runs_b + [run_once(b, opts.timeout)])
        runs_a.append(ra)
        runs_b.append(run_once(b, opts.timeout))
    return Result(runs_a, runs_b)


# --- report lines ----------------------------------------------------------

def fmt_ms(ms, opts):
    if ms is None:
        return "> %.0f" % (opts.timeout * 1000)
    return "%.2f" % ms if ms < 100 else "%.0f" % ms


def fmt_ratio(result, opts):
    r = result.ratio()
    if r is not None:
        return "%.2f" % r if r < 100 else "%.0f" % r
    if result.a_ms is None and result.b_ms:
        return "> %.0f" % (opts.timeout * 1000 / result.b_ms)
    return "-"


def row(label, result, opts, width=44):
    say("  %-*s %10s %10s %8s  %3d" % (width, label, fmt_ms(result.a_ms, opts), fmt_ms(result.b_ms, opts),
                                       fmt_ratio(result, opts), result.pairs))


def heading(title, a, b, ratio="ratio", width=44):
    say()
    say(title)
    say("  %-*s %10s %10s %8s  %3s" % (width, "", a, b, ratio, "n"))


# --- the scratch tree ------------------------------------------------------

class Tree:
    """The scratch tree: installations, configuration stores and inputs."""

    def __init__(self, root):
        self.root = root
        self.install = os.path.join(root, "install")
        self.null = os.path.join(root, "null")
        self.tmp = os.path.join(root, "tmp")
        self.work = os.path.join(root, "work")
        self.out = os.path.join(root, "out")
        self.null_pass = os.path.join(BUILD_DIR, "bench", "null_pass")
        self.spawn_ref = os.path.join(BUILD_DIR, "bench", "spawn_ref")
        self.peak_rss = os.path.join(BUILD_DIR, "bench", "peak_rss")

    def dir(self, *parts):
        path = os.path.join(self.root, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def registry(self, instdir):
        """A configuration store naming instdir (what --setup would write)."""
        path = instdir + ".registry"
        with open(path, "w") as f:
            f.write("[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\ninstdir=%s\nlanguage=ENGLISH\n" % instdir)
        return path

    def env(self, instdir):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("TOLVEX_", "KVC_")) and k not in ("TEMP", "TMP", "TMPDIR")}
        env["TOLVEX_REGISTRY"] = self.registry(instdir)
        env["TEMP"] = self.tmp
        env["LC_ALL"] = "C"
        return env

    def driver(self, instdir=None):
        return os.path.join(instdir or self.install, "bin", "tolvex")

    def shared_installation(self, instdir, bin_dir):
        """An installation sharing lib, include and help with the real one."""
        os.makedirs(instdir)
        for sub in ("lib", "include", "help"):
            os.symlink(os.path.join(self.install, sub), os.path.join(instdir, sub))
        if bin_dir:
            os.symlink(bin_dir, os.path.join(instdir, "bin"))
        dat = os.path.join(instdir, "dat")
        os.makedirs(dat)
        for name in os.listdir(os.path.join(self.install, "dat")):
            if name != "tolvex.ini":
                os.symlink(os.path.join(self.install, "dat", name), os.path.join(dat, name))
        return dat

    def build(self):
        targets = ["tolvex", "tolvex_libc", "null_pass", "spawn_ref", "peak_rss"] + PASSES
        progress("bench: building %s" % BUILD_DIR)
        run_checked(["cmake", "--preset", "default"])
        run_checked(["cmake", "--build", "--preset", "default", "-j", "8", "--target"] + targets)
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        os.makedirs(self.root)
        run_checked(["cmake", "--install", BUILD_DIR, "--prefix", self.install])
        for d in (self.tmp, self.work, self.out):
            os.makedirs(d)
        # The driver with ten do-nothing passes.
        bin_dir = os.path.join(self.root, "null-bin")
        os.makedirs(bin_dir)
        shutil.copy2(self.driver(), os.path.join(bin_dir, "tolvex"))
        for p in PASSES:
            shutil.copy2(self.null_pass, os.path.join(bin_dir, p))
        dat = self.shared_installation(self.null, bin_dir)
        os.symlink(os.path.join(self.install, "dat", "tolvex.ini"), os.path.join(dat, "tolvex.ini"))

    def chip_installation(self, chips):
        instdir = os.path.join(self.root, "chips-%d" % chips)
        dat = self.shared_installation(instdir, os.path.join(self.root, "null-bin"))
        with open(os.path.join(dat, "tolvex.ini"), "w") as f:
            make_chip_file.chip_file(f, chips)
        return instdir

    def ranges_installation(self, lines):
        instdir = os.path.join(self.root, "ranges-%d" % lines)
        dat = self.shared_installation(instdir, os.path.join(self.root, "null-bin"))
        with open(os.path.join(dat, "tolvex.ini"), "w") as f:
            make_chip_file.ranges_file(f, lines)
        return instdir

    def one_source(self, name):
        d = self.dir("work", name)
        with open(os.path.join(d, "main.c"), "w") as f:
            f.write("int main(void) { return 0; }\n")
        return d


# --- the groups --------------------------------------------------------------

def bench_build(tree, opts):
    cwd = tree.one_source("build")
    env = tree.env(tree.null)
    driver = tree.driver(tree.null)
    # The passes the build starts, as -V lists them.
    listing = subprocess.run([driver, "--chip=" + CHIP, "-V", "main.c"], cwd=cwd, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True)
    bin_prefix = os.path.join(tree.null, "bin") + os.sep
    count = sum(1 for line in listing.stdout.splitlines() if line.startswith(bin_prefix))
    if listing.returncode != 0 or count == 0:
        sys.exit("bench: the build with do-nothing passes failed")
    progress("bench: default build (%d passes)" % count)
    a = Command("tolvex", [driver, "--chip=" + CHIP, "main.c"], cwd, env)
    b = Command("spawn_ref", [tree.spawn_ref, str(count), tree.null_pass], cwd, env)
    result = compare(a, b, opts)
    heading("Default build with do-nothing passes, against spawn_ref starting as many do-nothing processes",
            "tolvex ms", "ref ms")
    row("tolvex --chip=%s main.c (%d passes)" % (CHIP, count), result, opts)
    say("  (%d processes: the pass command lines -V lists; the do-nothing assembler, linker and" % count)
    say("   hex converter write only the object, the map and the hex file the driver checks)")


def bench_jobs(tree, opts):
    """60 small sources compiled with the simulated passes: --jobs against
    the same compiles as separate runs under make -jN, and against a run of
    one pass at a time."""
    n = min(os.cpu_count() or 1, 8)
    work = tree.dir("work", "jobs")
    names = ["s%02d.c" % i for i in range(1, 61)]
    for i, name in enumerate(names, 1):
        with open(os.path.join(work, name), "w") as f:
            f.write("int v%d = %d;\nconst int t%d[] = {1, 2, 3};\n"
                    "int f%d(int x) { int y = x + v%d; return y * 2; }\n" % (i, i, i, i, i))
    driver = tree.driver()
    with open(os.path.join(work, "Makefile"), "w") as f:
        f.write("OBJECTS = %s\nall: $(OBJECTS)\n" % " ".join(name[:-1] + "obj" for name in names))
        f.write("%%.obj: %%.c\n\t@%s --chip=%s -Q -C $<\n" % (driver, CHIP))
    env = tree.env(tree.install)
    make = shutil.which("make")
    clean = Command("clean", ["/bin/sh", "-c", "rm -f *.obj *.lst"], work, env)
    heading("60 sources to objects (-C) with the simulated passes, N = %d" % n, "A ms", "B ms")
    jobs = Command("tolvex --jobs", ["/bin/sh", "-c", "rm -f *.obj && exec %s --chip=%s -Q -C --jobs=%d s*.c"
                                     % (driver, CHIP, n)], work, env)
    under_make = Command("make", ["/bin/sh", "-c", "rm -f *.obj && exec %s -s -j%d" % (make, n)], work, env)
    sequential = Command("tolvex", ["/bin/sh", "-c", "rm -f *.obj && exec %s --chip=%s -Q -C s*.c"
                                    % (driver, CHIP)], work, env)
    progress("bench: 60 sources, --jobs=%d against make -j%d" % (n, n))
    row("A: one call --jobs=%d, B: 60 calls under make -j%d" % (n, n), compare(jobs, under_make, opts), opts)
    progress("bench: 60 sources, one pass at a time against --jobs=%d" % n)
    result = compare(sequential, jobs, opts)
    row("A: one call, one pass at a time, B: --jobs=%d" % n, result, opts)
    say("  (the speed-up of --jobs=%d is the second ratio; it is to be at least %.1f)" % (n, 0.6 * n))
    run_once(clean, opts.timeout)


def bench_noexec(tree, opts):
    gcc = shutil.which("gcc")
    sources = tree.dir("work", "sources")
    largest = max(opts.sources)
    names = ["s%05u.c" % i for i in range(1, largest + 1)]
    for name in names:
        open(os.path.join(sources, name), "w").close()
    env = tree.env(tree.install)
    driver = tree.driver()
    arg_max = os.sysconf("SC_ARG_MAX")
    env_size = sum(len(k) + len(v) + 10 for k, v in env.items())
    heading("--noexec -C over N empty sources, against gcc -### -c over the same files",
            "tolvex ms", "gcc ms")
    results = {}
    notes = []
    for n in opts.sources:
        files = names[:n]
        words = ["--chip=" + CHIP, "--noexec", "-C"] + files
        if sum(len(w) + 9 for w in words) + env_size > arg_max // 2:
            cmdfile = os.path.join(tree.work, "sources-%d.cmd" % n)
            with open(cmdfile, "w") as f:
                f.write("\n".join(words) + "\n")
            gccfile = os.path.join(tree.work, "sources-%d.gcc" % n)
            with open(gccfile, "w") as f:
                f.write("\n".join(files) + "\n")
            a_argv, b_argv = [driver, "@" + cmdfile], [gcc, "-###", "-c", "@" + gccfile]
            notes.append("%d sources: the names are given in a command file (@FILE) to both" % n)
        else:
            a_argv, b_argv = [driver] + words, [gcc, "-###", "-c"] + files
        progress("bench: --noexec -C, %d source%s" % (n, "" if n == 1 else "s"))
        result = compare(Command("tolvex", a_argv, sources, env), Command("gcc", b_argv, sources, env), opts)
        results[n] = result
        row("%6d source%s" % (n, "" if n == 1 else "s"), result, opts)
    if not notes:
        notes.append("every file name on the command line; no command file was needed")
    if 1000 in results and 10000 in results:
        r1, r2 = results[1000], results[10000]
        if r1.a_ms and r2.a_ms:
            growth = "%.1f-fold" % (r2.a_ms / r1.a_ms)
        elif r1.a_ms:
            growth = "more than %.0f-fold" % (opts.timeout * 1000 / r1.a_ms)
        else:
            growth = "-"
        gcc_growth = "%.1f-fold" % (r2.b_ms / r1.b_ms) if r1.b_ms and r2.b_ms else "-"
        say("  growth from 1000 to 10 000 sources: tolvex %s, gcc %s" % (growth, gcc_growth))
    for note in notes:
        say("  (%s)" % note)
    return results


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16], os.path.getsize(path)


def bench_memmap(tree, opts):
    maps = tree.dir("maps")
    env = tree.env(tree.install)
    driver = tree.driver()
    wc = shutil.which("wc")
    cases = []
    for lines in opts.psect_maps:
        path = os.path.join(maps, "psects-%d.map" % lines)
        with open(path, "w") as f:
            make_map.psect_map(f, lines)
        cases.append(("%d psect lines" % lines, "psects-%d" % lines, path))
    blocks = opts.class_blocks
    path = os.path.join(maps, "classes-%d.map" % blocks)
    with open(path, "w") as f:
        make_map.class_map(f, blocks, 10)
    cases.append(("%d class blocks of 10 psects" % blocks, "classes-%d" % blocks, path))

    heading("--summary=psect,mem --memmap=MAP, against wc -l MAP", "tolvex ms", "wc ms", "x wc -l")
    digests = []
    for label, name, path in cases:
        progress("bench: --memmap, %s" % label)
        output = os.path.join(tree.out, "memmap-%s.txt" % name)
        a = Command("tolvex", [driver, "--summary=psect,mem", "--memmap=" + path], maps, env)
        b = Command("wc", [wc, "-l", path], maps, env)
        result = compare(a, b, opts, a_output=output)
        row("%s (%.1f MB)" % (label, os.path.getsize(path) / 1e6), result, opts)
        digests.append((label, digest(output)))
    say("  output (sha256, first 16 hex digits; bytes), to check that it stays the same:")
    for label, (hexdigest, size) in digests:
        say("    %-36s %s %10d" % (label, hexdigest, size))


def bench_chips(tree, opts):
    work = tree.one_source("chips")
    heading("Chip files, against the start of one do-nothing process (null_pass)",
            "tolvex ms", "start ms")
    installations = {chips: tree.chip_installation(chips) for chips in opts.chips}

    def chip_command(instdir, option):
        argv = [tree.driver(), option]
        if option != "--chipinfo":
            argv += ["--noexec", "-C", "main.c"]
        return Command("tolvex", argv, work, tree.env(instdir))

    cases = [("installed tolvex.ini: --chip=%s" % CHIP, tree.install, "--chip=" + CHIP)]
    for chips in opts.chips:
        instdir = installations[chips]
        cases.append(("%d chips: --chipinfo" % chips, instdir, "--chipinfo"))
        cases.append(("%d chips: --chip=%s (the last)" % (chips, make_chip_file.last_chip(chips)), instdir,
                      "--chip=" + make_chip_file.last_chip(chips)))
    for label, instdir, option in cases:
        progress("bench: %s" % label)
        b = Command("null_pass", [tree.null_pass], work, tree.env(instdir))
        row(label, compare(chip_command(instdir, option), b, opts), opts)
    say("  (a lookup runs --noexec -C main.c after it, so that the run succeeds)")

    # The listing against a count of the same file's lines, and the lookup
    # of the last chip, which passes over every other section, against the
    # lookup of the first.
    wc = shutil.which("wc")
    heading("Chip files: --chipinfo against wc -l of the chip file", "tolvex ms", "wc ms", "x wc -l")
    for chips in opts.chips:
        instdir = installations[chips]
        progress("bench: %d chips: --chipinfo against wc -l" % chips)
        path = os.path.join(instdir, "dat", "tolvex.ini")
        b = Command("wc", [wc, "-l", path], work, tree.env(instdir))
        row("%d chips: --chipinfo (%.1f MB)" % (chips, os.path.getsize(path) / 1e6),
            compare(chip_command(instdir, "--chipinfo"), b, opts), opts)
    heading("Chip files: --chip= of the last chip against --chip= of the first", "last ms", "first ms")
    for chips in opts.chips:
        instdir = installations[chips]
        last, first = make_chip_file.last_chip(chips), make_chip_file.first_chip()
        progress("bench: %d chips: the last chip against the first" % chips)
        row("%d chips: last %s, first %s" % (chips, last, first),
            compare(chip_command(instdir, "--chip=" + last), chip_command(instdir, "--chip=" + first), opts), opts)
    say("  (both with --noexec -C main.c)")
    # One chip's X memory in many ranges, four times as many against once as
    # many: the ratio shows how the reading grows.
    lines = opts.range_lines
    heading("A chip of %d range lines (12 ranges each, ascending) against one of %d" % (4 * lines, lines),
            "4N ms", "N ms")
    cmds = []
    for n in (4 * lines, lines):
        instdir = tree.ranges_installation(n)
        argv = [tree.driver(), "--chip=" + make_chip_file.RANGES_CHIP, "--noexec", "-C", "main.c"]
        # Every XDATA line after the first is reported (1018, 1019): status 1.
        cmds.append(Command("tolvex", argv, work, tree.env(instdir), status=1))
    progress("bench: chip ranges")
    row("--chip=%s --noexec -C main.c" % make_chip_file.RANGES_CHIP, compare(cmds[0], cmds[1], opts), opts)
    say("  (N log N gives a ratio of about 4.5, N squared 16)")


def peak_kb(tree, cmd, opts, runs=5):
    """Median over `runs` of the peak resident memory of cmd's largest process,
    taken through peak_rss (a parent of this Python process's size would be
    counted in the child up to its exec)."""
    out = os.path.join(tree.tmp, "peak_rss.txt")
    values = []
    for _ in range(runs):
        run = run_once(Command(cmd.label, [tree.peak_rss, out] + cmd.argv, cmd.cwd, cmd.env, cmd.status),
                       opts.timeout)
        if run.stopped:
            return None
        with open(out) as f:
            values.append(int(f.read()))
        os.remove(out)
    return statistics.median(values)


def bench_memory(tree, opts):
    progress("bench: peak memory")
    say()
    say("Peak resident memory of a one-source build (wait4's ru_maxrss: the largest process), median of 5")
    cases = [
        ("tolvex --chip=%s main.c, do-nothing passes (the driver)" % CHIP,
         Command("tolvex", [tree.driver(tree.null), "--chip=" + CHIP, "main.c"], tree.one_source("build"),
                 tree.env(tree.null))),
        ("the same with the simulated passes of the installation",
         Command("tolvex", [tree.driver(), "--chip=" + CHIP, "main.c"], tree.one_source("real"),
                 tree.env(tree.install))),
        ("null_pass alone", Command("null_pass", [tree.null_pass], tree.work, tree.env(tree.null))),
    ]
    for label, cmd in cases:
        kb = peak_kb(tree, cmd, opts)
        say("  %-62s %9s" % (label, "%.2f MB" % (kb / 1024) if kb is not None else "stopped"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true", help="fewer repetitions and smaller inputs")
    parser.add_argument("--only", default=",".join(GROUPS), help="groups to run: " + ",".join(GROUPS))
    parser.add_argument("--reps", type=int, help="pairs of runs per case")
    parser.add_argument("--timeout", type=float, help="seconds after which a run is stopped")
    parser.add_argument("--scratch", default=os.path.join(ROOT, "build", "bench"), help="scratch tree")
    args = parser.parse_args()
    mode = "quick" if args.quick else "full"
    opts = argparse.Namespace(**MODES[mode])
    if args.reps:
        opts.reps = args.reps
    if args.timeout:
        opts.timeout = args.timeout
    groups = args.only.split(",")
    for g in groups:
        if g not in GROUPS:
            parser.error("unknown group %s" % g)
    if not shutil.which("gcc") and "noexec" in groups:
        parser.error("the noexec group needs gcc")

    tree = Tree(os.path.abspath(args.scratch))
    tree.build()
    commit = subprocess.run(["git", "describe", "--always", "--dirty"], cwd=ROOT, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, universal_newlines=True).stdout.strip()
    started = time.monotonic()
    say("Tolvex driver benchmarks, %s mode (bench/run.py%s)" % (mode, " --quick" if args.quick else ""))
    say("  commit %s, %s, %d CPUs, load %.1f %.1f %.1f" % ((commit or "?", time.strftime("%Y-%m-%d %H:%M"),
                                                          os.cpu_count()) + os.getloadavg()))
    say("  medians of n alternating runs (A, B, A, B, ...) after one untimed run of each;")
    say("  ratio = median A / median B; up to %d pairs, at least %d, %.0f s budget per case" %
        (opts.reps, MIN_PAIRS, opts.budget))
    say("  (a first run of A longer than the budget is its only figure, n = 1); runs longer")
    say("  than %.0f s are stopped (n = 0)" % opts.timeout)
    if "build" in groups:
        bench_build(tree, opts)
    if "jobs" in groups:
        bench_jobs(tree, opts)
    if "noexec" in groups:
        bench_noexec(tree, opts)
    if "memmap" in groups:
        bench_memmap(tree, opts)
    if "chips" in groups:
        bench_chips(tree, opts)
    if "memory" in groups:
        bench_memory(tree, opts)
    say()
    say("(%.0f s)" % (time.monotonic() - started))


if __name__ == "__main__":
    main()
