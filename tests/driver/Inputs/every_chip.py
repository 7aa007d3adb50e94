# every_chip.py DRIVER WORKDIR EXAMPLES: builds, for every chip that
# `DRIVER --chipinfo` lists, a small program with initialised data, a
# constant table and an interrupt function, and every example of EXAMPLES
# that the chip has what it needs for; each build must succeed and its hex
# file hold nothing outside the chip's program memory. The interrupt takes
# the last slot of the chip's vector table as the driver lays it out for
# that chip (the start-up module of a first build without the interrupt),
# so a family with a table of its own needs nothing here.
#
# Prints one line per failure and a summary; exits 1 when anything failed.
import concurrent.futures
import os
import re
import subprocess
import sys

import intel_hex

driver, workdir, examples = sys.argv[1:4]

# Example, its sources in order, and the memory a chip must have for it (a
# range of the --chipinfo listing: its _start and _end columns).
EXAMPLES = [
    ('blink', ['blink/blink.c'], []),
    ('data', ['data/data.c'], ['ydata']),
    ('twofile', ['twofile/main.c', 'twofile/counter.c', 'twofile/delay.as'], []),
]

PROBE = '''/* Initialised data, a constant table and (with VECTOR) an interrupt. */
unsigned int counter = 5;
const unsigned char table[] = {1, 2, 3, 5, 8, 13, 21, 34};
%s
int main(void)
{
    for (;;)
        counter += table[counter & 7];
    return 0;
}
'''
INTERRUPT = 'void __attribute__((interrupt(0x%X))) tick(void) { counter = 0; }\n'


def chips():
    out = subprocess.run([driver, '--chipinfo'], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         universal_newlines=True, check=True).stdout
    lines = [l.strip() for l in out.splitlines() if ':' in l]
    header = [c.lstrip(';') for c in lines[0].split(':')]
    return [dict(zip(header, l.split(':'))) for l in lines[1:]]


def has_range(chip, memory):
    try:
        return int(chip[memory + '_end'], 16) > int(chip[memory + '_start'], 16)
    except (KeyError, ValueError):
        return False


def build(directory, words):
    os.makedirs(directory, exist_ok=True)
    r = subprocess.run([driver] + words, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       universal_newlines=True)
    return r.returncode, r.stdout


def outside(data, chip):
    low, high = int(chip['flash_start'], 16), int(chip['flash_end'], 16)
    bad = sorted(a // 2 for a in data if not low <= a // 2 <= high)
    return '' if not bad else 'program addresses %X-%X outside %X-%X' % (bad[0], bad[-1], low, high)


def symbols(path):
    with open(path) as f:
        return {w[0]: int(w[1], 16) for w in (l.split() for l in f) if len(w) >= 2}


def last_vector(startup):
    """The last slot of the vector table (psect vectors) of a start-up module."""
    slots = []
    with open(startup) as f:
        lines = [l.strip() for l in f]
    for here, after in zip(lines, lines[1:]):
        m = re.match(r'; vector 0x([0-9A-F]+)$', here)
        if m and after == 'psect vectors':
            slots.append(int(m.group(1), 16))
    return slots[-1] if slots else None


def check_chip(chip):
    name = chip['name']
    problems = []
    top = os.path.join(workdir, name)
    # First without the interrupt, keeping the start-up module.
    probe = os.path.join(top, 'probe')
    os.makedirs(probe, exist_ok=True)
    with open(os.path.join(probe, 'probe.c'), 'w') as f:
        f.write(PROBE % '')
    status, text = build(probe, ['--chip=' + name, '--runtime=default,+keep', 'probe.c'])
    vector = last_vector(os.path.join(probe, 'startup.as')) if status == 0 else None
    if status != 0 or vector is None:
        return ['%s: program without interrupt: status %d, %s\n%s' %
                (name, status, 'vector table found' if vector else 'no vector table', text)]

    small = os.path.join(top, 'small')
    os.makedirs(small, exist_ok=True)
    with open(os.path.join(small, 'small.c'), 'w') as f:
        f.write(PROBE % (INTERRUPT % vector))
    status, text = build(small, ['--chip=' + name, 'small.c'])
    if status != 0:
        return ['%s: small program: status %d\n%s' % (name, status, text)]
    data = intel_hex.data_bytes(os.path.join(small, 'small.hex'))
    sym = symbols(os.path.join(small, 'small.sym'))
    if outside(data, chip):
        problems.append('%s: small program: %s' % (name, outside(data, chip)))
    for s in ('_counter', '_table', 'vector_%X' % vector):
        if s not in sym:
            problems.append('%s: small program: no symbol %s' % (name, s))
    # The vector's program word holds the interrupt function's address.
    word = [data.get(vector * 2 + i) for i in range(3)]
    want = sym.get('vector_%X' % vector)
    if None in word or want is None or int.from_bytes(bytes(word), 'little') != want:
        problems.append('%s: vector %X does not hold the interrupt function' % (name, vector))

    for example, sources, needs in EXAMPLES:
        if not all(has_range(chip, n) for n in needs):
            continue
        where = os.path.join(top, example)
        status, text = build(where, ['--chip=' + name] + [os.path.join(examples, s) for s in sources])
        if status != 0:
            problems.append('%s: example %s: status %d\n%s' % (name, example, status, text))
            continue
        stem = os.path.splitext(os.path.basename(sources[0]))[0]
        bad = outside(intel_hex.data_bytes(os.path.join(where, stem + '.hex')), chip)
        if bad:
            problems.append('%s: example %s: %s' % (name, example, bad))
    return problems


listed = chips()
with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
    results = list(pool.map(check_chip, listed))
failed = [p for r in results for p in r]
for p in failed:
    print('FAIL ' + p)
print('%d chips listed, %d with every build right' % (len(listed), sum(1 for r in results if not r)))
sys.exit(1 if failed or not listed else 0)
