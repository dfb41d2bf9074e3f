#!/usr/bin/env python3
"""Checks that the executable and its plug-ins meet only in the contracts.

    check-contracts.py SOURCE_DIR

The application (`app/`) and each plug-in (`hwaccess/`, `Plugins/<name>/`)
are sides. A side may include its own folders, the contracts
(`contracts/*/include`), the platform layers, the framework and the shared
test folders; an include that can only be found in another side's folders is
an error. Includes are looked up as the build looks them up: beside the file,
then under each include root.

    check-contracts.py --self-test

runs the checker over small made-up trees, so that a checker that lets
everything pass cannot go unnoticed.
"""

import glob
import os
import re
import sys

from selftesttree import run_cases

INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.def', '.inc')

# Folders whose files are a side's own; everything else is shared ground.
SIDE_FOLDERS = ('app', 'hwaccess', 'Plugins/*')


def sides(root):
    """Answers {side name: folder} for the application and every plug-in."""
    found = {}
    for pattern in SIDE_FOLDERS:
        for folder in sorted(glob.glob(os.path.join(root, pattern))):
            if os.path.isdir(folder):
                found[os.path.relpath(folder, root)] = folder
    return found


def include_roots(root):
    """The folders the build names as include roots, nearest first."""
    patterns = ['app', 'hwaccess', 'Plugins', 'framework', 'contracts/*/include',
                'platform/*/include', 'tests/*/include', 'tests/*', 'tests']
    roots = []
    for pattern in patterns:
        roots += [p for p in sorted(glob.glob(os.path.join(root, pattern))) if os.path.isdir(p)]
    return roots


def side_of(path, side_folders):
    for name, folder in side_folders.items():
        if os.path.commonpath([path, folder]) == folder:
            return name
    return None


def check(root):
    """Answers the list of errors, one text per fault."""
    root = os.path.abspath(root)
    side_folders = sides(root)
    if not side_folders:
        return [f'{root}: no application or plug-in folder found']
    roots = include_roots(root)
    errors = []
    for side, folder in side_folders.items():
        for directory, subdirectories, files in os.walk(folder):
            subdirectories.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(directory, name)
                    errors += check_file(root, path, side, side_folders, roots)
    return errors


def check_file(root, path, side, side_folders, roots):
    errors = []
    relative = os.path.relpath(path, root)
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(2)
            places = [os.path.dirname(path)] if m.group(1) == '"' else []
            found = [os.path.normpath(os.path.join(place, target)) for place in places + roots]
            found = [p for p in found if os.path.isfile(p)]
            if not found:
                continue  # a system or generated header
            owners = [side_of(p, side_folders) for p in found]
            if any(owner in (None, side) for owner in owners):
                continue
            errors.append(f'{relative}:{number}: "{target}" belongs to {owners[0]}; '
                          f'{side} reaches it only through the contracts')
    return errors


def self_test():
    good = {
        'contracts/hostinterfaces/include/hostinterfaces/record.h': '#pragma once\n',
        'contracts/hidservice/include/hidservice/hid.h': '#include "hostinterfaces/record.h"\n',
        'platform/qelbase/include/qel/base.h': '\n',
        'framework/app/components/component.h': '\n',
        'app/devices/manager.h': '#include "hidservice/hid.h"\n#include "qel/base.h"\n#include <vector>\n',
        'app/devices/manager.cpp': '#include "manager.h"\n#include "devices/manager.h"\n',
        'hwaccess/core/module/host.h': '#include "hostinterfaces/record.h"\n',
        'hwaccess/families/family.cpp': '#include "core/module/host.h"\n',
        'Plugins/devwatch/module/module.cpp': '#include "app/components/component.h"\n'
                                              '#include "devwatch/module/module.h"\n',
        'Plugins/devwatch/module/module.h': '\n',
        'tests/testfamily/family.h': '#include "hostinterfaces/record.h"\n',
    }
    cases = [
        ('clean tree', {}, 0),
        ('plug-in includes the application', {'hwaccess/core/bad.cpp': '#include "devices/manager.h"\n'}, 1),
        ('application includes a plug-in', {'app/devices/bad.cpp': '#include "devwatch/module/module.h"\n'}, 1),
        ('application includes a plug-in by angle brackets', {'app/devices/bad.h': '#include <core/module/host.h>\n'}, 1),
        ('one plug-in includes another', {'Plugins/devwatch/module/bad.cpp': '#include "families/family.cpp"\n'}, 1),
        ('a relative path into the application',
         {'hwaccess/core/bad.cpp': '#include "../../app/devices/manager.h"\n'}, 1),
        ('a plug-in test reaches the application', {'Plugins/devwatch/module/tests/bad_test.cpp':
                                                    '#include "devices/manager.h"\n'}, 1),
    ]
    return run_cases(cases, good, check, 'contracts-')


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    errors = check(argv[1])
    for error in errors:
        print(error)
    if errors:
        print(f'{len(errors)} include(s) across the contracts')
        return 1
    print('the application and the plug-ins meet only in the contracts')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
