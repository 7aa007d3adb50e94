# families.py DRIVER WORKDIR TABLE: for every row of TABLE (one chip of each
# family, families.tsv), builds a program with initialised data, a constant
# table and a timer 1 interrupt named by dspic.h's VECTOR_T1, and checks
# against the row: the linker's class words of the final link, the vector
# ranges the parser is given, the start-up module's tables and page
# registers, and that the hex file's word at the timer 1 vector holds the
# interrupt function's address. A row of only the first three columns
# (new_chips.tsv) is checked for the build and the vector word alone.
#
# Prints one line per failure and a summary; exits 1 when anything failed.
import os
import re
import subprocess
import sys

import intel_hex

driver, workdir, table = sys.argv[1:4]

PROGRAM = '''#include <dspic.h>
int counter = 5;
const int table[4] = {1, 2, 4, 8};
volatile unsigned int ticks;
void __attribute__((interrupt(VECTOR_T1))) timer1_isr(void)
{
    IFS0 &= ~T1IF;
    ++ticks;
}
int main(void)
{
    TMR1 = 0;
    PR1 = 100;
    IEC0 |= T1IE;
    T1CON = TON;
    for (;;)
        counter += table[ticks & 3];
    return 0;
}
'''


def rows():
    with open(table) as f:
        lines = [l.rstrip('\n') for l in f if l.strip() and not l.startswith('#')]
    columns = ['family', 'chip', 't1', 'vectors', 'alt', 'code', 'xdata', 'ydata', 'config', 'slots', 'altslots',
               'slot4', 'tblpag', 'constreg', 'qv']
    return [dict(zip(columns, l.split('\t'))) for l in lines]


def check(row):
    family, chip = row['family'], row['chip']
    where = os.path.join(workdir, chip)
    os.makedirs(where, exist_ok=True)
    with open(os.path.join(where, 'prog.c'), 'w') as f:
        f.write(PROGRAM)
    r = subprocess.run([driver, '--chip=' + chip, '-V', '--runtime=default,+keep', 'prog.c'], cwd=where,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if r.returncode != 0:
        return ['%s: build of %s: status %d\n%s' % (family, chip, r.returncode, r.stdout)]
    problems = []
    if 'vectors' not in row:
        return vector_word(row, where)
    passes = [l.split() for l in r.stdout.splitlines() if re.search(r'[/\\](lnkr|cfe)(\.exe)? ', l)]
    final_link = [w for w in passes if re.search(r'lnkr(\.exe)?$', w[0])][-1]
    parser = [w for w in passes if re.search(r'cfe(\.exe)?$', w[0])][0]

    def words_of(prefix, words):
        return [w for w in words if w.startswith(prefix)]

    for column, prefix in (('vectors', '-AVECTORS='), ('alt', '-AALTVECTOR='), ('code', '-ACODE='),
                           ('xdata', '-AXDATA='), ('ydata', '-AYDATA='), ('config', '-ACONFIG=')):
        want = [] if row[column] == '-' else [row[column]]
        got = words_of(prefix, final_link)
        if got != want:
            problems.append('%s: linker words %s: %s, expected %s' % (family, prefix, got, want))
    want_qv = [] if row['qv'] == '-' else [row['qv']]
    if words_of('-QV', parser) != want_qv:
        problems.append('%s: parser words: %s, expected %s' % (family, words_of('-QV', parser), want_qv))

    with open(os.path.join(where, 'startup.as')) as f:
        startup = f.read()
    for psect, column in (('vectors', 'slots'), ('altvectors', 'altslots')):
        count = len(re.findall(r'^psect %s$' % psect, startup, re.M))
        if count != int(row[column]):
            problems.append('%s: %d slots in psect %s, expected %s' % (family, count, psect, row[column]))
    first = re.search(r'^\t; (\w+) 0x4$', startup, re.M)
    if not first or first.group(1) != row['slot4']:
        problems.append('%s: the slot at 4 is %s, expected %s' % (family, first and first.group(1), row['slot4']))
    if '\nTBLPAG\tequ\t%s\n' % row['tblpag'] not in startup:
        problems.append('%s: TBLPAG is not at %s' % (family, row['tblpag']))
    if '\n%s\tequ\t' % row['constreg'] not in startup:
        problems.append('%s: the constants are not mapped through %s' % (family, row['constreg']))

    return problems + vector_word(row, where)


def vector_word(row, where):
    """The hex file's word at the timer 1 vector holds the interrupt
    function's address."""
    with open(os.path.join(where, 'prog.sym')) as f:
        symbols = {w[0]: int(w[1], 16) for w in (l.split() for l in f) if len(w) >= 2}
    name = 'vector_' + row['t1']
    word = intel_hex.program_word(os.path.join(where, 'prog.hex'), int(row['t1'], 16))
    if name not in symbols or word != symbols[name]:
        return ['%s: the word at %s is %s, not the address of %s (%s)' %
                (row['family'], row['t1'], word, name, symbols.get(name))]
    return []


listed = rows()
results = [check(row) for row in listed]
for p in (p for r in results for p in r):
    print('FAIL ' + p)
print('%d chips, %d right' % (len(listed), sum(1 for r in results if not r)))
sys.exit(1 if any(results) or not listed else 0)
