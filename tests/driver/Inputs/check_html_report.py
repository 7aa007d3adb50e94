#!/usr/bin/env python3
"""check_html_report.py PAGE.html MAP.mum SCREENSHOT.png

Opens the HTML memory report in headless Chromium, takes a screenshot of
it, and checks from the page's DOM that every class of the text memory
usage map has a box whose width is its share of the memory space's bar
within a pixel. The widths are measured by a script added to a copy of the
page (the report itself has none) and read back with --dump-dom. The map
counts in units (integer division), so a class of N units stands for N to
N + size - 1 addresses, and the check allows for that.
Prints what differs and exits 1, or prints one line per class checked."""
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile

UNIT_SIZE = {'unit': 1, 'bit': 1, 'byte': 1, 'word': 2}
LINE = re.compile(r'^    (.{20}) used +([0-9A-F]+)h \( *(\d+)\) of +([0-9A-F]+)h (\S+) +\( *[0-9.]+%\)$')
MEASURE = '''<script>
for (const bar of document.querySelectorAll('.bar')) bar.setAttribute('data-px', bar.clientWidth);
for (const box of document.querySelectorAll('.class-box'))
  box.setAttribute('data-px', box.getBoundingClientRect().width);
</script>
'''


def chromium(args, profile):
    program = os.environ.get('CHROMIUM') or shutil.which('chromium') or shutil.which('chromium-browser')
    if not program:
        raise SystemExit('chromium is not installed (tools/deps.sh test installs it)')
    flags = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile, '--hide-scrollbars']
    if os.geteuid() == 0:
        flags.append('--no-sandbox')  # Chromium's sandbox refuses to run as root
    result = subprocess.run([program] + flags + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit('chromium failed (%d):\n%s' % (result.returncode, result.stderr))
    return result.stdout


def text_map(path):
    """{space: {class: (available units, unit)}} and {space: (total units, unit)}."""
    classes, totals, space, in_summary = {}, {}, None, False
    for line in open(path).read().splitlines():
        if line == 'Summary:':
            in_summary = True
            continue
        m = LINE.match(line)
        if in_summary:
            if m:
                totals[m.group(1).rstrip()] = (int(m.group(4), 16), m.group(5).rstrip('s'))
        elif line.endswith(':') and not line.startswith(' ') and line != 'Memory Usage Map:':
            space = line[:-1]
            classes[space] = {}
        elif m and space:
            classes[space][m.group(1).rstrip()] = (int(m.group(4), 16), m.group(5).rstrip('s'))
    return classes, totals


class Boxes(html.parser.HTMLParser):
    """The measured bar and class box widths of each space section."""

    def __init__(self):
        super().__init__()
        self.space = None
        self.bars = {}
        self.boxes = {}

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        cls = a.get('class', '').split()
        if tag == 'section' and 'space' in cls:
            self.space = a.get('data-space')
        elif 'bar' in cls and self.space is not None:
            self.bars.setdefault(self.space, float(a['data-px']))
        elif 'class-box' in cls and self.space is not None:
            self.boxes[(self.space, a['data-class'])] = float(a['data-px'])


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    page, mum, shot = sys.argv[1:]
    text = open(page, encoding='utf-8').read()
    # Self-contained: nothing is fetched, nothing runs.
    for outside in ('<script', '<link', ' src=', 'url(', 'http:', 'https:', '@import'):
        if outside in text:
            raise SystemExit('the page is not self-contained: it has %r' % outside)
    work = tempfile.mkdtemp(prefix='tolvex-html-')
    try:
        measured = os.path.join(work, 'measured.html')
        with open(measured, 'w', encoding='utf-8') as f:
            f.write(text.replace('</body>', MEASURE + '</body>'))
        dom = chromium(['--window-size=1200,900', '--dump-dom', 'file://' + measured], os.path.join(work, 'a'))
        chromium(['--window-size=1200,2400', '--screenshot=' + os.path.abspath(shot), 'file://' + os.path.abspath(page)],
                 os.path.join(work, 'b'))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(shot, 'rb') as f:
        if f.read(8) != b'\x89PNG\r\n\x1a\n':
            raise SystemExit('no PNG screenshot in ' + shot)

    boxes = Boxes()
    boxes.feed(dom)
    classes, totals = text_map(mum)
    errors, checked = [], 0
    for space, rows in classes.items():
        if space not in totals:
            continue
        total_units, total_unit = totals[space]
        bar = boxes.bars.get(space)
        for name, (units, unit) in rows.items():
            width = boxes.boxes.get((space, name))
            if width is None or bar is None:
                errors.append('%s: class %s has no box' % (space, name))
                continue
            size, total_size = UNIT_SIZE[unit], UNIT_SIZE[total_unit]
            low = units * size / (total_units * total_size + total_size - 1) * bar
            high = (units * size + size - 1) / (total_units * total_size) * bar
            if not (low - 1 <= width <= high + 1):
                errors.append('%s: class %s is %.2f px wide, its share is %.2f to %.2f px of %.0f' %
                              (space, name, width, low, high, bar))
            else:
                print('%s: %s %.2f px of %.0f' % (space, name, width, bar))
            checked += 1
    if checked == 0:
        errors.append('no class of the map was checked')
    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


if __name__ == '__main__':
    main()
