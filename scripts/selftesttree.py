"""Made-up source trees for the self-tests of the include checkers."""

import os
import tempfile


def write_tree(root, files):
    """Writes {relative path: text} below root."""
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, 'w', encoding='utf-8') as f:
            f.write(text)


def run_cases(cases, base, check, prefix):
    """Runs check(root) over base plus each case's files, each in a private
    temporary folder removed afterwards; answers the exit code.

    Each case is (title, extra files, expected number of errors)."""
    failures = 0
    for title, extra, expected in cases:
        with tempfile.TemporaryDirectory(prefix=prefix) as root:
            write_tree(root, {**base, **extra})
            errors = check(root)
        if len(errors) != expected:
            failures += 1
            print(f'self-test "{title}": expected {expected} error(s), got {errors}')
    print(f'{len(cases) - failures} of {len(cases)} self-test cases pass')
    return 1 if failures else 0
