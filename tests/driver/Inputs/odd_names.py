# odd_names.py DRIVER WORKDIR SET: for every file name of the table SET
# (portable: names every platform holds and spells alike; posix: those only
# POSIX file systems hold, and non-ASCII ones), builds sources of that name with --ide=gcc and checks that
# each message of the preprocessor, the parser and the assembler names the
# file whole, with its line and column, also through the preprocessor's line
# markers (a header the source includes, the source after it, a
# preprocessed assembler source).
#
# Prints one line per wrong or missing message and a summary; exits 1 when
# anything was wrong.
import os
import subprocess
import sys

driver, workdir, chosen = sys.argv[1:4]

# Directory and file stem (bytes: a name need not be UTF-8).
NAMES = {
    'portable': [
        (b'blank dir', b'bad name'),
        (b'hash#', b'#1 x'),
        (b'dollar$x', b'$HOME $1'),
        (b'percent%s', b'100%d off'),
        (b"single'q", b"it's"),
        (b'semi;colon', b'a;b'),
    ],
    # A Windows program gets and writes names in its ANSI code page, so its
    # messages spell a non-ASCII name in other bytes than the UTF-8 ones of
    # the file system here.
    'posix': [
        (b'utf8 \xc3\xa9t\xc3\xa9', b'\xc3\xbcn\xc3\xafc\xc3\xb8de'),
        (b'quote"dir', b'say "hi"'),
        (b'latin1 \xe9t\xe9', b'caf\xe9'),
        (b'back\\slash', b'a\\b'),
        (b'star*', b'?x[1]'),
    ],
}

# Source texts, and the messages (line, column, kind, text) each gives.
CASES = [
    # The preprocessor on the source itself: the column of the directive.
    ('pre', 'c', b'int ok;\n  #error stop\n', [], [(b'', 2, 4, b'error: #error stop [306]')]),
    # A header: the preprocessor's and the parser's messages name it; the
    # parser's message after it names the source again.
    ('header', 'c', b'#include <%(stem)s.h>\nint a\nint b;\n',
     [b'#warning careful\nint h\nint g;\n'],
     [(b'.h', 1, 2, b'warning: #warning careful [307]'),
      (b'.h', 3, 1, b'error: syntax error: ";" expected after declaration (at "int") [320]'),
      (b'', 3, 1, b'error: syntax error: ";" expected after declaration (at "int") [320]')]),
    # The assembler, on the source itself and through -P.
    ('asm', 'as', b'\tpsect\ttext,class=CODE\n\tbogus\tw0\n', [],
     [(b'', 2, 2, b'error: unknown instruction "bogus" [360]')]),
    ('asm-p', 'as', b'\tpsect\ttext,class=CODE\n\tbogus\tw0\n', [],
     [(b'', 2, 2, b'error: unknown instruction "bogus" [360]')]),
]

problems = []
checked = 0
env = dict(os.environ)
for number, (directory, stem) in enumerate(NAMES[chosen]):
    for case, ext, text, header, want in CASES:
        top = os.path.join(workdir.encode(), b'%d-%s' % (number, case.encode()))
        where = os.path.join(top, directory)
        os.makedirs(where)
        rel = directory + b'/' + stem
        with open(os.path.join(where, stem + b'.' + ext.encode()), 'wb') as f:
            f.write(text % {b'stem': stem})
        for h in header:
            with open(os.path.join(where, stem + b'.h'), 'wb') as f:
                f.write(h)
        words = [driver.encode(), b'--ide=gcc', b'--chip=30F6014', b'-C', b'-I' + directory]
        if case == 'asm-p':
            words.append(b'-P')
        words.append(rel + b'.' + ext.encode())
        r = subprocess.run(words, cwd=top, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got = [l.rstrip(b'\r') for l in r.stderr.split(b'\n') if l.rstrip(b'\r')]
        expected = []
        for suffix, line, column, message in want:
            name = rel + (suffix or b'.' + ext.encode())
            expected.append(b'%s:%d:%d: %s' % (name, line, column, message))
        for e in expected:
            checked += 1
            if e not in got:
                problems.append(b'FAIL ' + e + b' (got: ' + b' | '.join(got) + b')')
        if r.returncode == 0:
            problems.append(b'FAIL %s: %s exited with status 0' % (rel, case.encode()))

out = sys.stdout.buffer
for p in problems:
    out.write(p + b'\n')
out.write(b'%d names, %d messages checked, %d wrong\n' % (len(NAMES[chosen]), checked, len(problems)))
sys.exit(1 if problems else 0)
