#!/usr/bin/env python3
"""check_memory_report.py SCHEMA REPORT.json [MAP.mum]

Validates a JSON memory report against the schema (the subset of JSON
Schema the schema file uses: type, const, enum, required, properties,
additionalProperties, items, minimum, maximum, minLength, $ref to
#/definitions/...), then, with MAP.mum, checks that its figures are those
of the text memory usage map: every class line and every summary line.
Prints what differs and exits 1; prints "ok" and exits 0 when all agree."""
import json
import re
import sys

TYPES = {
    'object': lambda v: isinstance(v, dict),
    'array': lambda v: isinstance(v, list),
    'string': lambda v: isinstance(v, str),
    'integer': lambda v: isinstance(v, int) and not isinstance(v, bool),
    'number': lambda v: isinstance(v, (int, float)) and not isinstance(v, bool),
    'boolean': lambda v: isinstance(v, bool),
    'null': lambda v: v is None,
}
KNOWN = {'$comment', '$ref', 'type', 'const', 'enum', 'required', 'properties', 'additionalProperties',
         'items', 'minimum', 'maximum', 'minLength', 'definitions'}


def validate(schema, value, root, path, errors):
    unknown = set(schema) - KNOWN
    if unknown:
        raise SystemExit('schema uses what this checker does not know: %s' % sorted(unknown))
    if '$ref' in schema:
        ref = schema['$ref']
        if not ref.startswith('#/definitions/'):
            raise SystemExit('unsupported $ref ' + ref)
        return validate(root['definitions'][ref[len('#/definitions/'):]], value, root, path, errors)
    if 'type' in schema:
        types = schema['type'] if isinstance(schema['type'], list) else [schema['type']]
        if not any(TYPES[t](value) for t in types):
            errors.append('%s: %r is not of type %s' % (path, value, '/'.join(types)))
            return
    if 'const' in schema and (value != schema['const'] or type(value) != type(schema['const'])):
        errors.append('%s: %r is not %r' % (path, value, schema['const']))
    if 'enum' in schema and value not in schema['enum']:
        errors.append('%s: %r is none of %r' % (path, value, schema['enum']))
    if 'minimum' in schema and TYPES['number'](value) and value < schema['minimum']:
        errors.append('%s: %r is below %r' % (path, value, schema['minimum']))
    if 'maximum' in schema and TYPES['number'](value) and value > schema['maximum']:
        errors.append('%s: %r is above %r' % (path, value, schema['maximum']))
    if 'minLength' in schema and isinstance(value, str) and len(value) < schema['minLength']:
        errors.append('%s: %r is shorter than %d' % (path, value, schema['minLength']))
    if isinstance(value, dict):
        for name in schema.get('required', []):
            if name not in value:
                errors.append('%s: %s is missing' % (path, name))
        props = schema.get('properties', {})
        for name, item in value.items():
            if name in props:
                validate(props[name], item, root, path + '.' + name, errors)
            elif schema.get('additionalProperties', True) is False:
                errors.append('%s: %s is not allowed' % (path, name))
    if isinstance(value, list) and 'items' in schema:
        for i, item in enumerate(value):
            validate(schema['items'], item, root, '%s[%d]' % (path, i), errors)


LINE = re.compile(r'^    (.{20}) used +([0-9A-F]+)h \( *(\d+)\) of +([0-9A-F]+)h (\S+) +\( *([0-9.]+)%\)$')
NONE = re.compile(r'^    (.{20}) None available$')


def text_map(path):
    """The class lines per space heading and the summary lines of a memory usage map."""
    spaces, summary, current, in_summary = [], [], None, False
    for line in open(path).read().splitlines():
        if line == 'Summary:':
            in_summary = True
        elif in_summary and (LINE.match(line) or NONE.match(line)):
            summary.append(line)
        elif not in_summary and line.endswith(':') and not line.startswith(' ') and line != 'Memory Usage Map:':
            current = {'heading': line[:-1], 'lines': []}
            spaces.append(current)
        elif current is not None and LINE.match(line):
            current['lines'].append(line)
    return spaces, summary


def usage_line(title, used, available, unit, percent):
    unit_word = unit + ('' if available == 1 else 's')
    return '    %-20.20s used %5Xh (%6d) of %5Xh %-7.7s (%5.1f%%)' % (title, used, used, available, unit_word, percent)


def compare(report, mum):
    errors = []
    spaces, summary = text_map(mum)
    if len(spaces) != len(report['spaces']):
        errors.append('%d spaces in the map, %d in the report' % (len(spaces), len(report['spaces'])))
    expected_summary = []
    for space, text in zip(report['spaces'], spaces):
        heading = space['description'] or 'Extra space'
        if heading != text['heading']:
            errors.append('space %r in the map, %r in the report' % (text['heading'], heading))
        lines = [usage_line(c['name'], c['used']['units'], c['available']['units'], c['unit'], c['percent'])
                 for c in space['classes'] if c['shown']]
        if lines != text['lines']:
            errors.append('classes of %s differ:\n  map:    %r\n  report: %r' % (heading, text['lines'], lines))
        for c in space['classes']:
            if c['shown'] != (c['available']['addresses'] != 0):
                errors.append('class %s: shown is %r with %d available' % (c['name'], c['shown'],
                                                                           c['available']['addresses']))
            if c['used']['addresses'] != sum(p['size']['addresses'] for p in c['psects']):
                errors.append('class %s: used is not the sum of its psects' % c['name'])
        if space['available']['units']:
            expected_summary.append(usage_line(space['description'], space['used']['units'],
                                               space['available']['units'], space['unit'], space['percent']))
        else:
            expected_summary.append('    %-20.20s None available' % space['description'])
    if expected_summary != summary:
        errors.append('summary differs:\n  map:    %r\n  report: %r' % (summary, expected_summary))
    return errors


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    schema = json.load(open(sys.argv[1]))
    report = json.load(open(sys.argv[2]))
    errors = []
    validate(schema, report, schema, '$', errors)
    if not errors and len(sys.argv) == 4:
        errors = compare(report, sys.argv[3])
    for e in errors:
        print(e)
    if errors:
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
