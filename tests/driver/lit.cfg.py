# Driver tests: each file runs the installed driver and checks its output.
import os
import lit.formats

config.name = 'tolvex-driver'
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = ['.test', '.c']
config.excludes = ['Inputs']
config.test_source_root = os.path.dirname(__file__)

prefix = lit_config.params.get('tolvex_prefix')
tools = lit_config.params.get('llvm_tools_dir', '/usr/lib/llvm-14/bin')
if not prefix:
    lit_config.fatal('run with --param tolvex_prefix=<installation>')
config.test_exec_root = os.path.join(prefix, '..', 'driver-tests')

# A configuration store that points at the installation, shared by the tests
# that need an installed compiler; a test that wants none sets its own.
registry = os.path.join(config.test_exec_root, 'registry')
os.makedirs(config.test_exec_root, exist_ok=True)
with open(registry, 'w') as f:
    f.write('[SOFTWARE\\KORVANE\\Tolvex\\9.50\\PL0]\n')
    f.write('instdir=%s\n' % os.path.abspath(prefix))
    f.write('language=ENGLISH\n')

config.environment['TOLVEX_REGISTRY'] = registry
for var in ('TEMP', 'TMP', 'KVC_ERR_FORMAT', 'KVC_WARN_FORMAT', 'KVC_MSG_FORMAT',
            'KVC_ERR_FILE', 'TOLVEX_PASS_LOG', 'TOLVEX_PASS_FAIL',
            'TOLVEX_PASS_CRASH', 'TOLVEX_PASS_SLEEP'):
    config.environment.pop(var, None)
config.environment['PATH'] = os.pathsep.join([tools, config.environment.get('PATH', '/usr/bin:/bin')])

config.substitutions.append(('%tolvex', os.path.join(os.path.abspath(prefix), 'bin', 'tolvex')))
config.substitutions.append(('%prefix', os.path.abspath(prefix)))
config.substitutions.append(('%examples', os.path.join(lit_config.params.get('source_dir', ''), 'examples')))
