#!/usr/bin/env python3
"""full_disk.py DRIVER WORK SOURCE WORDS...: a build that runs out of disk space.

Builds SOURCE with WORDS in a small file system of its own (a tmpfs mounted
under WORK where this process may mount one; otherwise every process of the
build gets a limit on the size of the files it writes), first with room,
then, after a change to the source, again with ever more free space (a page
more, or 512 bytes more of the limit) until the build has room. Every run
out of room must end with status 1, and every output must be whole: the
file the first build wrote, or the one a build with room writes of the
changed source; no other file may be left. The run with room must write
those files. Prints one line per level and exits 1 when any level fails.
"""
import os
import resource
import shutil
import signal
import subprocess
import sys

PAGE = 4096


def run(driver, words, cwd, env, limit=None):
    def preexec():
        if limit is not None:
            # The size limit stands for a full disk: writes past it fail
            # with EFBIG instead of killing the writer.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    done = subprocess.run([driver] + words, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          preexec_fn=preexec)
    return done.returncode, done.stdout.decode(errors="replace")


def files_of(d):
    out = {}
    for name in sorted(os.listdir(d)):
        with open(os.path.join(d, name), "rb") as f:
            out[name] = f.read()
    return out


def main():
    driver, work, source = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    words = sys.argv[4:] + [os.path.basename(source)]
    env = dict(os.environ)
    env["TEMP"] = os.path.join(work, "tmp")
    os.makedirs(env["TEMP"], exist_ok=True)
    fs = os.path.join(work, "fs")
    os.makedirs(fs, exist_ok=True)
    mounted = os.geteuid() == 0 and subprocess.run(
        ["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", fs], stderr=subprocess.DEVNULL).returncode == 0
    failures = 0
    try:
        build = os.path.join(fs, "build")
        os.makedirs(build)
        shutil.copy(source, build)
        status, text = run(driver, words, build, env)
        if status != 0:
            sys.exit("the build with room failed:\n" + text)
        before = files_of(build)
        name = os.path.basename(source)
        with open(os.path.join(build, name), "a") as f:
            f.write("int added_by_the_test[64];\n")
        changed = before[name] + b"int added_by_the_test[64];\n"
        # What a build with room writes of the changed source, elsewhere.
        reference = os.path.join(work, "reference")
        os.makedirs(reference)
        with open(os.path.join(reference, name), "wb") as f:
            f.write(changed)
        status, text = run(driver, words, reference, env)
        if status != 0:
            sys.exit("the reference build failed:\n" + text)
        after = files_of(reference)

        step = 1 if mounted else 512
        for level in range(0, 64 * step, step):
            label = "%d pages free" % level if mounted else "files of at most %d bytes" % level
            # Back to what the first build left, the source changed.
            for leftover in os.listdir(build):
                os.remove(os.path.join(build, leftover))
            for f, data in before.items():
                with open(os.path.join(build, f), "wb") as out:
                    out.write(changed if f == name else data)
            filler = os.path.join(fs, "filler")
            limit = None
            if mounted:
                if os.path.exists(filler):
                    os.remove(filler)
                free = os.statvfs(fs).f_bavail * os.statvfs(fs).f_frsize
                with open(filler, "wb") as f:
                    f.write(b"\0" * max(0, free - level * PAGE))
            else:
                limit = level
            status, text = run(driver, words, build, env, limit)
            found = files_of(build)
            problems = []
            if status == 0:
                if {f: d for f, d in found.items() if f != name} != {f: d for f, d in after.items() if f != name}:
                    problems.append("the build with room wrote other files")
                print("room enough at %s%s" % (label, ": " + "; ".join(problems) if problems else ""))
                failures += 1 if problems else 0
                break
            if status != 1:
                problems.append("status %d" % status)
            for f, data in found.items():
                if f == name:
                    continue
                if f not in before and f not in after:
                    problems.append("%s is left" % f)
                elif data != before.get(f) and data != after.get(f):
                    problems.append("%s is not whole (%d bytes)" % (f, len(data)))
            if os.listdir(env["TEMP"]):
                problems.append("temporary files are left")
            print("%s: %s" % (label, "; ".join(problems) if problems else "ok"))
            if problems:
                failures += 1
                print(text)
    finally:
        if mounted:
            subprocess.run(["umount", fs])
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
