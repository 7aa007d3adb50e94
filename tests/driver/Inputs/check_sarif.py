# check_sarif.py LOG...: checks each SARIF log against the SARIF 2.1.0 JSON
# schema, with its formats (the URIs among them), and against what the schema
# cannot say: every ruleIndex names the rule of its ruleId, rule ids are
# unique, a "{" or "}" of a message stands doubled. Prints for each run
#   tool NAME VERSION exit STATUS successful TRUE-OR-FALSE
#   rule ID LEVEL TEXT                            (each rule)
#   LEVEL RULE URI[@BASE][:LINE[:COLUMN]] TEXT    (each result)
# and fails (status 1) on the first log that does not hold.
#
# The schema, sarif-schema-2.1.0.json beside this script, is the file
# sarif-2.1.0.json of the npm package @microsoft/sarif-multitool-linux 5.7.0
# (MIT): Microsoft's copy of the OASIS SARIF 2.1.0 schema with the corrections
# of Errata 01, written for JSON Schema draft 2020-12; five descriptions
# name the standard in other words (no constraint is changed). Debian's
# python3-jsonschema checks it (run with Debian's /usr/bin/python3), and
# python3-rfc3987 lets it check the formats uri and uri-reference.
import json
import os
import re
import sys

import jsonschema
import rfc3987  # noqa: F401 -- without it jsonschema leaves URIs unchecked

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, 'sarif-schema-2.1.0.json'), encoding='utf-8') as f:
    SCHEMA = json.load(f)
VALIDATOR = jsonschema.Draft202012Validator(SCHEMA, format_checker=jsonschema.FormatChecker())


def fail(log, text):
    print('%s: %s' % (log, text))
    sys.exit(1)


def check_formats_are_checked():
    bad = {'version': '2.1.0', 'runs': [{'tool': {'driver': {'name': 'x'}}, 'results': [
        {'message': {'text': 'x'}, 'locations': [{'physicalLocation': {'artifactLocation': {'uri': 'a b.c'}}}]}]}]}
    if VALIDATOR.is_valid(bad):
        fail('check_sarif.py', 'the validator takes "a b.c" for a URI: formats are not checked')


def message_text(log, message):
    text = message['text']
    if re.search(r'(?<!\{)\{(\{\{)*(?!\{)|(?<!\})\}(\}\})*(?!\})', text):
        fail(log, 'a brace that does not stand doubled: ' + text)
    return text.replace('{{', '{').replace('}}', '}')


def check(log):
    with open(log, 'rb') as f:
        raw = f.read()
    try:
        data = json.loads(raw.decode('utf-8'))
    except (UnicodeDecodeError, ValueError) as e:
        fail(log, 'no UTF-8 JSON: %s' % e)
    errors = sorted(VALIDATOR.iter_errors(data), key=lambda e: list(e.absolute_path))
    for e in errors:
        print('%s: %s at %s' % (log, e.message, '/'.join(str(p) for p in e.absolute_path)))
    if errors:
        sys.exit(1)
    for run in data['runs']:
        driver = run['tool']['driver']
        for invocation in run.get('invocations', []):
            print('tool %s %s exit %s successful %s' % (driver['name'], driver.get('version', '-'),
                                                        invocation.get('exitCode', '-'),
                                                        str(invocation['executionSuccessful']).lower()))
        rules = driver.get('rules', [])
        ids = [r['id'] for r in rules]
        if len(set(ids)) != len(ids):
            fail(log, 'rule ids twice: %s' % ids)
        for r in rules:
            text = message_text(log, r['shortDescription']) if 'shortDescription' in r else '-'
            print('rule %s %s %s' % (r['id'], r.get('defaultConfiguration', {}).get('level', '-'), text))
        for result in run.get('results', []):
            rule = result.get('ruleId', '-')
            if 'ruleIndex' in result and ids[result['ruleIndex']] != rule:
                fail(log, 'ruleIndex %d is rule %s, not %s' % (result['ruleIndex'], ids[result['ruleIndex']], rule))
            where = '-'
            for loc in result.get('locations', []):
                phys = loc['physicalLocation']
                art = phys['artifactLocation']
                where = art['uri'] + ('@' + art['uriBaseId'] if 'uriBaseId' in art else '')
                region = phys.get('region', {})
                if 'startLine' in region:
                    where += ':%d' % region['startLine']
                    if 'startColumn' in region:
                        where += ':%d' % region['startColumn']
                if 'uriBaseId' in art and art['uriBaseId'] not in run.get('originalUriBaseIds', {}):
                    fail(log, 'base %s is not described' % art['uriBaseId'])
            print('%s %s %s %s' % (result['level'], rule, where, message_text(log, result['message'])))


# A byte of a name in no UTF-8 encoding is written as the lone surrogate
# U+DC80 + (byte - 0x80) (Python's surrogateescape), and printed as the byte.
sys.stdout.reconfigure(errors='surrogateescape')
check_formats_are_checked()
for log in sys.argv[1:]:
    check(log)
