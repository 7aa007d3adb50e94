#!/usr/bin/env python3
"""test-summary.py RESULTS

Prints the summary at the end of tools/test.sh from what its suites left in
the folder RESULTS: for each preset, build-PRESET.status, ctest-PRESET.xml
(ctest's JUnit file: the unit tests, and whether the driver tests ran) and
driver-PRESET.json (lit's results of the driver tests); fuzz.log
(tools/fuzz.sh's output) and fuzz.status; windows.json (lit's results under
Wine) and windows.status. A results file that is missing means the suite
did not get to run. Exits 1 when any suite failed or did not run, else 0.

The last line counts every test of every suite as 'N passed, N failed,
N skipped'; a suite that did not run counts as one failed."""
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

PRESETS = [('default', 'release'), ('debug', 'ASan/UBSan')]
# The driver-test set-up is a ctest test of its own, not a unit test.
NOT_UNIT = {'driver_tests', 'install_for_driver_tests'}
LIT_PASSED = {'PASS', 'FLAKYPASS', 'XFAIL'}
LIT_SKIPPED = {'UNSUPPORTED', 'SKIPPED', 'EXCLUDED'}


class Suite:
    def __init__(self, name, build):
        self.name, self.build = name, build
        self.passed = self.failed = self.skipped = 0
        self.missing = None  # why the suite did not run, when it did not

    def ok(self):
        return self.missing is None and self.failed == 0

    def line(self):
        head = '  %-8s %-12s' % (self.name, self.build)
        if self.missing:
            return head + '%-42s FAILED' % ('not run: ' + self.missing)
        counts = '%5d passed, %3d failed' % (self.passed, self.failed)
        if self.skipped:
            counts += ', %3d skipped' % self.skipped
        return head + '%-42s %s' % (counts, 'ok' if self.ok() else 'FAILED')


def read_status(path):
    try:
        with open(path) as f:
            return int(f.read().strip() or '1')
    except (OSError, ValueError):
        return None


def lit_counts(suite, path, why):
    try:
        with open(path) as f:
            tests = json.load(f)['tests']
    except (OSError, ValueError, KeyError):
        suite.missing = why
        return
    for t in tests:
        if t['code'] in LIT_PASSED:
            suite.passed += 1
        elif t['code'] in LIT_SKIPPED:
            suite.skipped += 1
        else:
            suite.failed += 1


def ctest_suites(results, preset, build):
    unit, driver = Suite('unit', build), Suite('driver', build)
    if read_status(os.path.join(results, 'build-%s.status' % preset)) != 0:
        unit.missing = driver.missing = 'the build failed'
        return [unit, driver]
    try:
        cases = ET.parse(os.path.join(results, 'ctest-%s.xml' % preset)).getroot().iter('testcase')
    except (OSError, ET.ParseError):
        unit.missing = driver.missing = 'ctest left no results'
        return [unit, driver]
    driver_status = None
    for case in cases:
        name, status = case.get('name'), case.get('status')
        if name in NOT_UNIT:
            if status == 'fail':
                driver_status = 'fail'
            continue
        if status == 'run':
            unit.passed += 1
        elif status == 'fail':
            unit.failed += 1
        else:
            unit.skipped += 1
    lit_counts(driver, os.path.join(results, 'driver-%s.json' % preset), 'the installation failed')
    if driver_status == 'fail' and driver.ok():
        driver.failed += 1  # lit itself failed although no test did
    return [unit, driver]


def fuzz_suite(results):
    suite = Suite('fuzz', '10 s each')
    try:
        with open(os.path.join(results, 'fuzz.log')) as f:
            log = f.read()
    except OSError:
        log = ''
    for m in re.finditer(r'^\S+ +(ok|FAILED) ', log, re.M):
        if m.group(1) == 'ok':
            suite.passed += 1
        else:
            suite.failed += 1
    status = read_status(os.path.join(results, 'fuzz.status'))
    if suite.passed + suite.failed == 0:
        suite.missing = 'stopped before the targets ran'
    elif status != 0 and suite.failed == 0:
        suite.failed += 1  # a target that is missing or did not start
    return suite


def windows_suite(results):
    suite = Suite('windows', 'under Wine')
    lit_counts(suite, os.path.join(results, 'windows.json'), 'stopped before its tests ran')
    if suite.missing is None and read_status(os.path.join(results, 'windows.status')) != 0 and suite.failed == 0:
        suite.failed += 1
    return suite


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    results = sys.argv[1]
    suites = []
    for preset, build in PRESETS:
        suites += ctest_suites(results, preset, build)
    suites += [fuzz_suite(results), windows_suite(results)]
    print('\nSummary of tools/test.sh:')
    for s in suites:
        print(s.line())
    passed = sum(s.passed for s in suites)
    failed = sum(s.failed + (1 if s.missing else 0) for s in suites)
    skipped = sum(s.skipped for s in suites)
    bad = [s for s in suites if not s.ok()]
    print('all suites passed' if not bad else
          '%d of %d suites failed: %s' % (len(bad), len(suites), ', '.join('%s (%s)' % (s.name, s.build) for s in bad)))
    print('total: %d passed, %d failed, %d skipped' % (passed, failed, skipped))
    sys.exit(1 if bad else 0)


if __name__ == '__main__':
    main()
