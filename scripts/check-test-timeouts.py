#!/usr/bin/env python3
"""Checks that every CTest test of a build folder has a time-out.

    check-test-timeouts.py CTEST BUILD_DIR MAX_SECONDS

A test without one waits CTest's default of 25 minutes when it hangs. Each
test must carry a TIMEOUT of at most MAX_SECONDS (gearbay_test gives one),
or the build folder's DartConfiguration.tcl must give CTest a default
"TimeOut" of at most MAX_SECONDS for the tests that set none.
"""

import json
import os
import re
import subprocess
import sys


def default_timeout(build):
    """CTest's time-out for tests that set none, or None."""
    try:
        with open(os.path.join(build, 'DartConfiguration.tcl'), encoding='utf-8') as file:
            for line in file:
                match = re.match(r'\s*TimeOut\s*:\s*([0-9.]+)\s*$', line)
                if match:
                    return float(match.group(1))
    except OSError:
        pass
    return None


def main(arguments):
    if len(arguments) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    ctest, build, limit = arguments[0], arguments[1], float(arguments[2])
    listing = subprocess.run([ctest, '--test-dir', build, '--show-only=json-v1'],
                             check=True, capture_output=True, text=True).stdout
    tests = json.loads(listing).get('tests', [])
    fallback = default_timeout(build)
    faults = []
    for test in tests:
        properties = {p['name']: p['value'] for p in test.get('properties', [])}
        timeout = properties.get('TIMEOUT', fallback)
        if timeout is None:
            faults.append(f'{test["name"]}: no TIMEOUT and no default')
        elif not 0 < float(timeout) <= limit:
            faults.append(f'{test["name"]}: TIMEOUT {timeout} (at most {limit:g})')
    if not tests:
        faults.append('no tests listed')
    for fault in faults[:50]:
        print(fault)
    if len(faults) > 50:
        print(f'... and {len(faults) - 50} more')
    print(f'{len(tests)} tests, {len(faults)} without a time-out of at most {limit:g} s')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
