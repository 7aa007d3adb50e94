# Driver tests: each file runs the installed driver and checks its output.
#
# Two targets, chosen with --param target=posix (the default) or
# --param target=windows:
#
# posix    %tolvex is the installed bin/tolvex; TOLVEX_REGISTRY names a
#          configuration store file that points at the installation.
#
# windows  %tolvex runs the installed bin/tolvex.exe under Wine (see
#          tools/test-windows.sh). The configuration lives in the registry of
#          a Wine prefix of the suite's own (wine/suite beside the
#          installation), written once per run with
#          tolvex.exe --setup=Z:\...; a test that names its own store with
#          env TOLVEX_REGISTRY=X gets a Wine prefix of its own (X.wine, made
#          empty on first use, so without the registry key until a --setup
#          or %configure writes it). Wine hands no TEMP or TMP from the Unix
#          environment to a Windows program, so the wrapper carries them
#          through a small launcher (Inputs/winlaunch.cc). Paths the driver
#          forms use backslashes; tests that check one allow either
#          separator, and %instdir is the installation as the driver knows it.
#
#          Not run on Windows (UNSUPPORTED: windows), because they test what
#          only the POSIX build has:
#          - setup-writes-store, setup-store-line-ends and setup-store-size:
#            the POSIX configuration store file (setup-registry checks the
#            registry instead);
#          - readme-first-build: the README's steps for a newcomer, which
#            leave the configuration in the store under ~/.config;
#          - interrupt-ignored, interrupt-during-pass, interrupt-signals,
#            interrupt-deaf-pass and sarif-interrupted: they send POSIX signals. Wine turns every SIGINT into a Ctrl-C event, ignored by
#            the parent or not, and delivers it to the driver and the pass
#            separately, so the driver may see it only after the next pass
#            has started;
#          - options-latin1-keyword, compdb-non-utf8-name and
#            sarif-names-posix: raw Latin-1 bytes in a Unix argument do not
#            reach a Windows program (the UTF-8 spelling, delivered in the
#            ANSI code page, is checked in options-unknown and
#            sarif-names-windows);
#          - report-html: it measures the HTML report in the Linux build of
#            Chromium, which the Windows report would only repeat (the page
#            is the same text);
#          - tests whose passes are private POSIX-shell stand-ins:
#            build-pass-failure, build-depfile-unreadable, output-pipe-closed,
#            link-large-model, link-no-startup, link-runtime-none, link-stages,
#            startup-failures, startup-keep, startup-module, startup-vectors;
#          - input-special-files: FIFOs and device files are POSIX's;
#          - compdb-clangd: clangd is a program of the Linux host;
#          - compdb-concurrent: sixteen Wine processes at once;
#          - example-make, cmake-example and build-depfile-make-names: make,
#            Ninja and CMake run the Linux build (the toolchain file names
#            the installed driver).
#          paths-windows, setup-registry and sarif-names-windows run only on
#          Windows (REQUIRES: windows). Every other test runs on both targets.
#
# Substitutions besides %tolvex, %prefix and %examples: %instdir (the
# installation as the driver knows it), %native_t (%t likewise), %{sep} (the
# native separator inside a double-quoted word), %exe, %run (starts an
# installed pass), %wine, %configure STORE DIR and %readconf STORE (write and
# read a configuration store), %argspass (a stand-in that records its words),
# %sarif_check (validates SARIF logs).
import os
import shutil
import subprocess
import lit.formats

config.name = 'tolvex-driver'
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = ['.test', '.c']
config.excludes = ['Inputs']
config.test_source_root = os.path.dirname(__file__)

prefix = lit_config.params.get('tolvex_prefix')
tools = lit_config.params.get('llvm_tools_dir', '/usr/lib/llvm-14/bin')
target = lit_config.params.get('target', 'posix')
if not prefix:
    lit_config.fatal('run with --param tolvex_prefix=<installation>')
if target not in ('posix', 'windows'):
    lit_config.fatal('target must be posix or windows')
prefix = os.path.abspath(prefix)
config.test_exec_root = os.path.join(prefix, '..', 'driver-tests')
os.makedirs(config.test_exec_root, exist_ok=True)
config.available_features.add(target)

for var in ('TEMP', 'TMP', 'KVC_ERR_FORMAT', 'KVC_WARN_FORMAT', 'KVC_MSG_FORMAT',
            'KVC_ERR_FILE', 'TOLVEX_PASS_LOG', 'TOLVEX_PASS_FAIL',
            'TOLVEX_PASS_CRASH', 'TOLVEX_PASS_SLEEP', 'TOLVEX_REGISTRY'):
    config.environment.pop(var, None)
config.environment['PATH'] = os.pathsep.join([tools, config.environment.get('PATH', '/usr/bin:/bin')])


def shell_quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


def write_script(name, text):
    path = os.path.join(config.test_exec_root, name)
    with open(path, 'w') as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


if target == 'posix':
    # A configuration store that points at the installation, shared by the
    # tests that need an installed compiler; a test that wants none sets its own.
    registry = os.path.join(config.test_exec_root, 'registry')
    with open(registry, 'w') as f:
        f.write('[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\n')
        f.write('instdir=%s\n' % prefix)
        f.write('language=ENGLISH\n')
    config.environment['TOLVEX_REGISTRY'] = registry
    driver = os.path.join(prefix, 'bin', 'tolvex')
    run = ''
    wine = ''
    argspass = os.path.join(config.test_source_root, 'Inputs', 'args.sh')
    instdir = prefix
    native_t = '%t'
    configure = write_script('configure.sh', '''#!/bin/sh
# configure.sh STORE DIR: a configuration store at STORE for the installation DIR.
printf '[SOFTWARE\\\\KORVANE\\\\Tolvex\\\\9.50\\\\PL0]\\ninstdir=%s\\nlanguage=ENGLISH\\n' "$2" > "$1"
''')
    readconf = write_script('readconf.sh', '''#!/bin/sh
# readconf.sh STORE: the values of the configuration in STORE, as name=value lines.
grep -E '^(instdir|language)=' "$1" 2>/dev/null
exit 0
''')
else:
    def windows_path(path):
        # Wine's drive Z: is the Unix root.
        return 'Z:' + os.path.abspath(path).replace('/', '\\')

    wine = shutil.which('wine')
    if not wine:
        lit_config.fatal('windows target: wine is not installed')

    def loader_without_preloader():
        # Wine's loader (an ELF file wine64, or wine) with no preloader beside
        # it; Debian keeps the loader in /usr/lib/wine.
        for bindir in {os.path.dirname(os.path.realpath(wine)), '/usr/lib/wine'}:
            for name in ('wine64', 'wine'):
                loader = os.path.join(bindir, name)
                try:
                    with open(loader, 'rb') as f:
                        if f.read(4) != b'\x7fELF':
                            continue
                except OSError:
                    continue
                if not os.path.exists(loader + '-preloader'):
                    return loader
        return None

    # Without its preloader Wine cannot reserve the addresses it needs before
    # the system loader maps the libraries, so now and then a process fails
    # to start: "failed to map the shared user data" (silent under
    # WINEDEBUG=-all, status 1), or CreateProcess of it fails with "Internal
    # error"; setup-registry, with the most process starts, failed most.
    loader = loader_without_preloader()
    if loader:
        lit_config.fatal('windows target: %s has no %s-preloader beside it (Debian: package '
                         'wine64-preloader, installed by tools/deps.sh)' % (loader, os.path.basename(loader)))
    wine_root = os.path.join(prefix, '..', 'wine')
    template = os.path.abspath(os.path.join(wine_root, 'template'))
    suite = os.path.abspath(os.path.join(wine_root, 'suite'))
    base_env = dict(os.environ, WINEDEBUG='-all', WINEDLLOVERRIDES='mscoree,mshtml=')

    # The template prefix is booted once (that takes a while) and never
    # configured; every other prefix is a copy of its registry sharing its
    # drive C:.
    if not os.path.exists(os.path.join(template, '.update-timestamp')):
        shutil.rmtree(template, ignore_errors=True)
        os.makedirs(wine_root, exist_ok=True)
        env = dict(base_env, WINEPREFIX=template)
        subprocess.run(['wineboot', '-i'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(['wineserver', '-w'], env=env)
        if not os.path.exists(os.path.join(template, '.update-timestamp')):
            lit_config.fatal('windows target: could not create the Wine prefix ' + template)

    def helper_program(name):
        # A small Windows program of the tests' own (Inputs/NAME.cc).
        exe = os.path.join(config.test_exec_root, name + '.exe')
        source = os.path.join(config.test_source_root, 'Inputs', name + '.cc')
        if not os.path.exists(exe) or os.path.getmtime(exe) < os.path.getmtime(source):
            subprocess.run(['x86_64-w64-mingw32-g++-posix', '-std=c++20', '-O2', '-static', '-Wall',
                            '-Wextra', '-Werror', '-o', exe, source], check=True)
        return exe

    launcher = helper_program('winlaunch')
    argspass = helper_program('winargs')

    clone = write_script('wine-prefix.sh', '''#!/bin/sh
# wine-prefix.sh DIR: an empty Wine prefix at DIR (kept when it exists).
set -e
[ -e "$1/system.reg" ] && exit 0
mkdir -p "$1/dosdevices"
ln -sfn %(template)s/drive_c "$1/drive_c"
ln -sfn ../drive_c "$1/dosdevices/c:"
ln -sfn / "$1/dosdevices/z:"
cp -p %(template)s/*.reg %(template)s/.update-timestamp "$1/"
''' % {'template': shell_quote(template)})

    driver = write_script('tolvex-wine.sh', '''#!/bin/sh
# %%tolvex on the windows target: the installed tolvex.exe under Wine.
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
if [ -n "${TOLVEX_REGISTRY+set}" ]; then
  WINEPREFIX="$TOLVEX_REGISTRY.wine"
  %(clone)s "$WINEPREFIX" || exit 125
else
  WINEPREFIX=%(suite)s
fi
export WINEPREFIX
unset TOLVEX_REGISTRY
[ -n "${TEMP+set}" ] && export TOLVEX_WINE_TEMP="$TEMP"
[ -n "${TMP+set}" ] && export TOLVEX_WINE_TMP="$TMP"
export TOLVEX_WINE_PROGRAM=%(program)s
exec %(wine)s %(launcher)s "$@"
''' % {'clone': shell_quote(clone), 'suite': shell_quote(suite), 'wine': shell_quote(wine),
       'launcher': shell_quote(launcher),
       'program': shell_quote(windows_path(os.path.join(prefix, 'bin', 'tolvex.exe')))})

    # %run: what starts an installed program (a pass) directly.
    run = write_script('wine-run.sh', '''#!/bin/sh
# wine-run.sh PROGRAM.exe WORDS...: a Windows program under Wine, in the suite's prefix.
export WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX=%(suite)s
exec %(wine)s "$@"
''' % {'suite': shell_quote(suite), 'wine': shell_quote(wine)})

    # A fresh suite prefix each run, configured by the driver itself.
    shutil.rmtree(suite, ignore_errors=True)
    subprocess.run([clone, suite], check=True)
    instdir = windows_path(prefix)
    native_t = '"Z:$(echo %t | tr / \'\\\\\')"'
    env = dict(base_env)
    env.pop('TOLVEX_REGISTRY', None)
    setup = subprocess.run([driver, '--setup=' + instdir], env=env, stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, universal_newlines=True)
    if setup.returncode != 0:
        lit_config.fatal('windows target: tolvex.exe --setup failed:\n' + setup.stdout)

    configure = write_script('configure.sh', '''#!/bin/sh
# configure.sh STORE DIR: the registry of the prefix that stands for the store
# STORE, pointing at the installation DIR.
case "$2" in
  /*) dir="Z:$(printf '%%s' "$2" | tr / '\\\\')" ;;
  *) dir="$2" ;;
esac
TOLVEX_REGISTRY="$1" %(driver)s --setup="$dir" > /dev/null 2>&1
''' % {'driver': shell_quote(driver)})
    readconf = write_script('readconf.sh', '''#!/bin/sh
# readconf.sh STORE: the values under the key in the registry of the prefix
# that stands for STORE, as name=value lines.
[ -e "$1.wine/system.reg" ] || exit 0
WINEDEBUG=-all WINEPREFIX="$1.wine" %(wine)s reg query 'HKLM\\SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0' 2>/dev/null |
  tr -d '\\r' | sed -n 's/^ *\\([a-z]*\\) *REG_SZ *\\(.*\\)$/\\1=\\2/p'
exit 0
''' % {'wine': shell_quote(wine)})
    config.environment['WINEDEBUG'] = '-all'
    config.environment['LANG'] = 'C.UTF-8'
    for var in ('HOME', 'USER'):
        if var in os.environ:
            config.environment[var] = os.environ[var]

config.substitutions.append(('%tolvex', driver))
config.substitutions.append(('%configure', configure))
config.substitutions.append(('%run', run))
config.substitutions.append(('%wine', wine if target == 'windows' else 'false'))
# %argspass: a pass stand-in that writes the words it receives to $ARGS_OUT.
config.substitutions.append(('%argspass', argspass))
config.substitutions.append(('%readconf', readconf))
# lit treats a replacement as a regular-expression template.
config.substitutions.append(('%instdir', shell_quote(instdir).replace('\\', '\\\\')))
# %native_t: the test's %t as the driver names it (a shell word).
config.substitutions.append(('%native_t', native_t.replace('\\', '\\\\')))
# %{sep}: the native separator, for use inside a double-quoted shell word.
config.substitutions.append(('%{sep}', '\\\\\\\\' if target == 'windows' else '/'))
config.substitutions.append(('%exe', '.exe' if target == 'windows' else ''))
config.substitutions.append(('%prefix', prefix))
# %sarif_check LOG...: validates SARIF logs against the SARIF 2.1.0 schema and
# prints their results (Inputs/check_sarif.py), with Debian's Python, whose
# python3-jsonschema and python3-rfc3987 tools/deps.sh installs.
debian_python = '/usr/bin/python3'
config.substitutions.append(('%sarif_check', '%s %s' % (debian_python, os.path.join(config.test_source_root, 'Inputs', 'check_sarif.py'))))
config.substitutions.append(('%examples', os.path.join(lit_config.params.get('source_dir', ''), 'examples')))
