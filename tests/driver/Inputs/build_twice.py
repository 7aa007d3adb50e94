# build_twice.py DRIVER PREFIX EXAMPLES WORKDIR EXAMPLE...: builds each named
# example twice from the same sources, in two working directories at
# different depths, with different temporary directories (TMPDIR in the
# first build, TEMP in the second) and time zones, and compares every file
# the builds leave: the two trees must hold the same names with the same
# bytes, and the temporary directories nothing.
#
# Prints one line per difference and a summary; exits 1 when anything
# differs or a build fails.
import os
import subprocess
import sys

driver, prefix, examples, workdir = sys.argv[1:5]
# The temporary directories are named to builds that run elsewhere.
workdir = os.path.abspath(workdir)
chosen = sys.argv[5:]

# The outputs a build can have: maps and reports, every hex format, the
# debug formats and symbols, prototypes, the cross-reference listing, the
# start-up module kept with its listing; then objects with assembler
# listings.
EVERYTHING = ['--chip=30F6014', '-M', '--summary=all,+file,+json,+html', '--output=default,+tek,+aahex,+mot,+elf',
              '--cr=listing.crf', '-G', '--runtime=default,+keep', '--proto']
OBJECTS = ['--chip=30F6014', '-C', '--asmlist']


def driver_example(*sources):
    files = [os.path.join(examples, s) for s in sources]
    return [('outputs', [driver] + EVERYTHING + files), ('objects', [driver] + OBJECTS + files)]


BUILDS = {
    'blink': driver_example('blink/blink.c'),
    'data': driver_example('data/data.c'),
    'twofile': driver_example('twofile/main.c', 'twofile/counter.c', 'twofile/delay.as'),
    'make': [('.', ['make', '-s', '-f', os.path.join(examples, 'make', 'Makefile'), 'TOLVEX=' + driver,
                    'LDFLAGS=' + ' '.join(EVERYTHING[1:]), 'CFLAGS=--asmlist'])],
    'cmake': [('.', ['cmake', '-G', 'Ninja',
                     '-DCMAKE_TOOLCHAIN_FILE=' + os.path.join(prefix, 'lib', 'cmake', 'tolvex', 'tolvex-toolchain.cmake'),
                     '-DTOLVEX_CHIP=30F6014', '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON',
                     '-S', os.path.join(examples, 'cmake'), '-B', '.']),
              ('.', ['ninja'])],
}

# What CMake and Ninja keep for themselves (the compilation database names
# its directory by design); the tool chain's files under CMakeFiles/ are
# compared like every other.
BUILD_SYSTEM = {'CMakeCache.txt', 'cmake_install.cmake', 'build.ninja', '.ninja_deps', '.ninja_log',
                'compile_commands.json'}
TOOL_SUFFIXES = ('.obj', '.lst', '.d', '.sdb', '.pro')


def build_system_file(rel):
    if rel in BUILD_SYSTEM:
        return True
    top = rel.split('/', 1)[0]
    return top in ('CMakeFiles', '.cmake') and not rel.endswith(TOOL_SUFFIXES)


def tree(top):
    files = {}
    for base, _, names in os.walk(top):
        for n in names:
            path = os.path.join(base, n)
            rel = os.path.relpath(path, top).replace(os.sep, '/')
            if not build_system_file(rel):
                with open(path, 'rb') as f:
                    files[rel] = f.read()
    return files


def run(example, where, env_changes):
    os.makedirs(where)
    env = dict(os.environ)
    for var in ('TEMP', 'TMP', 'TMPDIR'):
        env.pop(var, None)
    env.update(env_changes)
    for sub, words in BUILDS[example]:
        os.makedirs(os.path.join(where, sub), exist_ok=True)
        r = subprocess.run(words, cwd=os.path.join(where, sub), env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        if r.returncode != 0:
            return 'FAIL %s: %s ended with status %d\n%s' % (example, ' '.join(words), r.returncode,
                                                              r.stdout.decode(errors='replace'))
    return None


def first_difference(a, b):
    la, lb = a.split(b'\n'), b.split(b'\n')
    for n, (x, y) in enumerate(zip(la, lb), 1):
        if x != y:
            return 'line %d: %r / %r' % (n, x, y)
    return 'line %d: one file ends' % (min(len(la), len(lb)) + 1)


problems = []
compared = 0
for example in chosen:
    tmp_a = os.path.join(workdir, example, 'tmp-a')
    tmp_b = os.path.join(workdir, example, 'deeper', 'tmp-b')
    os.makedirs(tmp_a)
    os.makedirs(tmp_b)
    dir_a = os.path.join(workdir, example, 'a')
    dir_b = os.path.join(workdir, example, 'deeper', 'still', 'b')
    failed = run(example, dir_a, {'TMPDIR': tmp_a, 'TZ': 'UTC'}) or \
        run(example, dir_b, {'TEMP': tmp_b, 'TZ': 'Asia/Kolkata'})
    if failed:
        problems.append(failed)
        continue
    a, b = tree(dir_a), tree(dir_b)
    for rel in sorted(set(a) | set(b)):
        if rel not in a or rel not in b:
            problems.append('FAIL %s: %s only in the %s build' % (example, rel, 'first' if rel in a else 'second'))
        elif a[rel] != b[rel]:
            problems.append('FAIL %s: %s differs, %s' % (example, rel, first_difference(a[rel], b[rel])))
        else:
            compared += 1
    for t in (tmp_a, tmp_b):
        # Wine keeps files of its own in a Windows program's temporary directory.
        for left in [n for n in os.listdir(t) if not n.startswith('wine-')]:
            problems.append('FAIL %s: %s left in the temporary directory' % (example, left))

for p in problems:
    print(p)
print('%d examples built twice, %d files the same' % (len(chosen), compared))
sys.exit(1 if problems else 0)
