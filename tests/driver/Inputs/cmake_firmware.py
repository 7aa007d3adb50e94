# cmake_firmware.py GENERATOR PROJECT PREFIX: configures, builds, inspects,
# rebuilds for another chip and cleans the firmware project in PROJECT/build
# with the real CMake, the generator's real build tool and clangd, and
# prints what each step found, one fact a line, for FileCheck. A step that
# fails prints its output and ends the script with status 1.
import glob
import json
import os
import re
import subprocess
import sys

generator, project, prefix = sys.argv[1:4]
build = os.path.join(project, 'build')
toolchain = os.path.join(prefix, 'lib', 'cmake', 'tolvex', 'tolvex-toolchain.cmake')
tool = ['ninja', '-v'] if generator == 'Ninja' else ['make', 'VERBOSE=1']
# What clean keeps besides the files of the configure: the build tools'
# records and the database the driver writes as it compiles, with the lock
# its runs take turns by.
kept = {'compile_commands.json', 'compile_commands.json.lock', '.ninja_log', '.ninja_deps',
        'compiler_depend.internal'}


def listed(names):
    return ' '.join(sorted(names)) or '(none)'


def run(words, cwd=build):
    done = subprocess.run(words, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    if done.returncode != 0:
        print('FAILED (%d): %s\n%s' % (done.returncode, ' '.join(words), done.stdout))
        sys.exit(1)
    return done.stdout


def configure(*settings):
    return run(['cmake', '-G', generator, '-DCMAKE_TOOLCHAIN_FILE=' + toolchain] + list(settings) +
               ['-S', project, '-B', build], cwd=project)


def files():
    found = set()
    for root, _, names in os.walk(build):
        for name in names:
            found.add(os.path.relpath(os.path.join(root, name), build))
    return found


def compiles(log):
    # The compile and link commands a verbose build ran, by what they made.
    made = []
    for line in log.splitlines():
        source = re.search(r' --outdir=\S+ (.+)$', line)
        if source:
            made.append(os.path.basename(source.group(1).strip().strip('"\'')))
        elif re.search(r'libr\S* c hal\.lib', line):
            made.append('hal.lib')
        elif ' -Ofirmware.hex' in line:
            made.append('firmware.hex')
    return made


def clangd(source):
    out = subprocess.run(['clangd', '--check=' + os.path.join(project, source)], cwd=project,
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True).stdout
    database = re.search(r'Loaded compilation database from (\S+)', out)
    result = re.search(r'All checks completed, (\d+) errors', out)
    where = os.path.relpath(database.group(1), project) if database else 'no database'
    print('clangd %s: %s errors (%s)' % (source, result.group(1) if result else '?', where))


os.makedirs(os.path.join(build, '.cmake', 'api', 'v1', 'query'))
for query in ('codemodel-v2', 'toolchains-v1'):
    open(os.path.join(build, '.cmake', 'api', 'v1', 'query', query), 'w').close()
configure('-DTOLVEX_CHIP=30f6014', '-DCMAKE_C_FLAGS=--warn=1')
for line in open(os.path.join(build, 'config.h')):
    print('config.h: ' + line.rstrip())
print('database after configure: %s' % os.path.exists(os.path.join(build, 'compile_commands.json')))

# CMake's file API, as IDEs read it.
reply = os.path.join(build, '.cmake', 'api', 'v1', 'reply')
toolchains = json.load(open(glob.glob(os.path.join(reply, 'toolchains-v1-*.json'))[0]))
for t in toolchains['toolchains']:
    if t['language'] == 'C':
        implicit = [os.path.relpath(d, prefix) for d in t['compiler']['implicit']['includeDirectories']]
        print('file API C target %s, implicit includes %s' % (t['compiler'].get('target'), implicit))
target = json.load(open(glob.glob(os.path.join(reply, 'target-firmware-*.json'))[0]))
for group in target['compileGroups']:
    if group['language'] == 'C':
        print('file API C defines: ' + ' '.join(d['define'] for d in group['defines']))

log = run(tool)
print('built: ' + ' '.join(sorted(compiles(log))))
linked = re.search(r'Library modules linked:\n((?:  .*\n)*)', open(os.path.join(build, 'firmware.map')).read())
print('map: ' + ' '.join(linked.group(1).split()) if linked else 'map: no library modules')
clangd('app/main.c')
clangd('hal/uart.c')

# With CMake's own database asked for: the driver's stays.
configure('-DCMAKE_EXPORT_COMPILE_COMMANDS=ON')
entries = json.load(open(os.path.join(build, 'compile_commands.json')))
print('database with CMAKE_EXPORT_COMPILE_COMMANDS: %d entries, %s' %
      (len(entries), ' '.join(sorted(set(e['arguments'][0] + ' ' + e['arguments'][1] for e in entries)))))
clangd('app/main.c')
clangd('hal/timer.c')

# Another chip: everything is compiled again, for it.
configure('-DTOLVEX_CHIP=30F6010')
configured = files()
log = run(tool)
made = compiles(log)
chips = set(re.findall(r'--chip=(\S+)', log))
print('rebuilt for %s: %s' % (' '.join(sorted(chips)), ' '.join(sorted(made))))
print('up to date: %s' % listed(compiles(run(tool))))

run(tool[:1] + ['clean'])
print('left after clean: %s' % listed(f for f in files() - configured if os.path.basename(f) not in kept))
