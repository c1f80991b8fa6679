#!/usr/bin/env python3
"""Checks that the committed fixture machines (tests/sdk/fixtures/) are exactly what their
generator (tests/sdk/make_fixtures.py) writes: the generator runs into a temporary folder and
every file (its bytes) and symbolic link (its target) is compared, both ways. Empty folders are
left out of the comparison, since git keeps none.

Usage: fixtures_match_generator.py"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
COMMITTED = os.path.join(HERE, 'fixtures')
GENERATOR = os.path.join(HERE, 'make_fixtures.py')


def entries(root):
    """Every file and link below root: relative path -> ('link', target) or ('file', bytes)."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                found[rel] = ('link', os.readlink(path))
            elif os.path.isfile(path):
                with open(path, 'rb') as f:
                    found[rel] = ('file', f.read())
    return found


def main():
    with tempfile.TemporaryDirectory(prefix='tqv-fixtures-') as temp:
        generated_root = os.path.join(temp, 'fixtures')
        run = subprocess.run([sys.executable, GENERATOR, generated_root],
                             capture_output=True, text=True)
        if run.returncode != 0:
            print(f'{GENERATOR} failed ({run.returncode}):\n{run.stderr}', file=sys.stderr)
            return 1
        generated = entries(generated_root)
    committed = entries(COMMITTED)

    problems = []
    for rel in sorted(set(generated) | set(committed)):
        if rel not in committed:
            problems.append(f'missing from the tree: {rel}')
        elif rel not in generated:
            problems.append(f'not written by the generator: {rel}')
        elif committed[rel] != generated[rel]:
            kind, value = generated[rel]
            if kind == 'link' and committed[rel][0] == 'link':
                problems.append(f'link differs: {rel} -> {committed[rel][1]}, '
                                f'the generator makes -> {value}')
            else:
                problems.append(f'content differs: {rel}')
    if problems:
        print(f'{len(problems)} differences between {COMMITTED} and {GENERATOR}; run the '
              'generator and commit what it writes:', file=sys.stderr)
        for line in problems[:40]:
            print('  ' + line, file=sys.stderr)
        if len(problems) > 40:
            print(f'  ... and {len(problems) - 40} more', file=sys.stderr)
        return 1
    print(f'{len(committed)} files and links agree with the generator')
    return 0


if __name__ == '__main__':
    sys.exit(main())
