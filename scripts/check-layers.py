#!/usr/bin/env python3
"""Checks that the framework's include lines keep to its layers.

    check-layers.py FRAMEWORK_DIR LIBRARY...

Each LIBRARY (a folder of FRAMEWORK_DIR, lowest library first) lists its
folders in the table of its README.md, lowest layer first. A file may include
the libraries before its own, its own folder and the folders listed above it;
an include of a later folder or library is an error. A library's own `tests/`
folder holds helpers that only tests include and is outside the layers.

    check-layers.py --self-test

runs the checker over small made-up trees, so that a checker that lets
everything pass cannot go unnoticed.
"""

import os
import re
import sys

from selftesttree import run_cases

INCLUDE = re.compile(r'^\s*#\s*include\s*(["<])([^">]+)[">]')
TABLE_ROW = re.compile(r'^\|\s*`([^`]+)`\s*\|')
SOURCE_SUFFIXES = ('.h', '.hpp', '.cpp', '.cc', '.def', '.inc')
SUPPORT = 'tests'


def read_layers(framework, libraries):
    """Answers {(library, folder): rank} from the README tables, or raises."""
    ranks = {}
    for library in libraries:
        readme = os.path.join(framework, library, 'README.md')
        folders = []
        with open(readme, encoding='utf-8') as f:
            for line in f:
                m = TABLE_ROW.match(line)
                if m:
                    folders.append(m.group(1).strip('/'))
        if not folders:
            raise ValueError(f'{readme}: no folder table')
        for folder in folders:
            ranks[(library, folder)] = len(ranks)
    return ranks


def is_test_file(relative):
    return f'/{SUPPORT}/' in f'/{relative}'


def check(framework, libraries):
    """Answers the list of errors, one text per fault."""
    try:
        ranks = read_layers(framework, libraries)
    except (OSError, ValueError) as e:
        return [str(e)]
    library_top = {lib: max(r for (l, _), r in ranks.items() if l == lib) for lib in libraries}
    errors = []
    for library in libraries:
        root = os.path.join(framework, library)
        for directory, subdirectories, files in os.walk(root):
            subdirectories.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, framework)
                parts = relative.split(os.sep)
                if len(parts) < 3:
                    errors.append(f'{relative}: not in a layer folder of {library}')
                    continue
                folder = parts[1]
                if folder == SUPPORT:
                    rank = library_top[library]
                elif (library, folder) in ranks:
                    rank = ranks[(library, folder)]
                else:
                    errors.append(f'{relative}: folder {library}/{folder} is not in {library}/README.md')
                    continue
                errors += check_file(path, relative, library, rank, ranks, libraries)
    return errors


def check_file(path, relative, library, rank, ranks, libraries):
    errors = []
    directory = os.path.dirname(path)
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted, target = m.group(1) == '"', m.group(2)
            where = f'{relative}:{number}'
            parts = target.split('/')
            if parts[0] not in libraries:
                # A path beside the file would slip past the layers unseen.
                if quoted and os.path.exists(os.path.join(directory, target)):
                    errors.append(f'{where}: include "{target}" by its framework path')
                continue
            if len(parts) < 3:
                errors.append(f'{where}: "{target}" is not in a layer folder')
                continue
            target_library, target_folder = parts[0], parts[1]
            if SUPPORT in parts[2:-1] and not is_test_file(relative):
                errors.append(f'{where}: only tests include the test helpers ("{target}")')
                continue
            if target_folder == SUPPORT:
                if not is_test_file(relative):
                    errors.append(f'{where}: only tests include the test helpers ("{target}")')
                elif target_library != library:
                    errors.append(f'{where}: "{target}" is another library\'s test helper')
                continue
            target_rank = ranks.get((target_library, target_folder))
            if target_rank is None:
                errors.append(f'{where}: "{target}": {target_library}/{target_folder} is no layer')
            elif target_rank > rank:
                errors.append(f'{where}: "{target}" is in a layer above {library}/{relative.split(os.sep)[1]}')
    return errors


def self_test():
    readmes = {
        'low/README.md': '| folder | holds |\n|---|---|\n| `a` | x |\n| `b` | y |\n',
        'high/README.md': '| folder | holds |\n|---|---|\n| `c` | z |\n',
    }
    good = {
        'low/a/one.h': '#pragma once\n#include <vector>\n#include "qel/base.h"\n',
        'low/b/two.h': '#include "low/a/one.h"\n#include "low/b/two.h"\n',
        'low/b/tests/two_test.cpp': '#include "low/tests/helper.h"\n#include "low/a/one.h"\n'
                                    '#include "low/a/tests/fake.h"\n',
        'low/tests/helper.h': '#include "low/b/two.h"\n',
        'high/c/three.cpp': '#include "low/b/two.h"\n',
    }
    cases = [
        ('clean tree', {}, 0),
        ('folder includes a later folder', {'low/a/bad.h': '#include "low/b/two.h"\n'}, 1),
        ('lower library includes a higher one', {'low/b/bad.cpp': '#include "high/c/three.h"\n'}, 1),
        ('include of a folder with no row', {'low/a/bad.h': '#include "low/z/four.h"\n'}, 1),
        ('file in a folder with no row', {'low/z/four.h': '\n'}, 1),
        ('file outside any folder', {'low/loose.h': '\n'}, 1),
        ('code includes a test helper', {'low/b/bad.cpp': '#include "low/tests/helper.h"\n'}, 1),
        ('code includes a folder\'s test helper', {'low/b/bad.cpp': '#include "low/a/tests/fake.h"\n'}, 1),
        ('include by a path beside the file', {'low/b/bad.cpp': '#include "two.h"\n'}, 1),
        ('test includes a later layer', {'low/a/tests/bad_test.cpp': '#include "low/b/two.h"\n'}, 1),
        ('angle-bracket include of a later folder', {'low/a/bad.h': '#include <low/b/two.h>\n'}, 1),
    ]
    return run_cases(cases, {**readmes, **good}, lambda root: check(root, ['low', 'high']), 'layers-')


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    errors = check(argv[1], argv[2:])
    for error in errors:
        print(error)
    if errors:
        print(f'{len(errors)} include(s) against the layers')
        return 1
    print('the framework keeps to its layers')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
