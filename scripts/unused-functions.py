#!/usr/bin/env python3
"""Prints the product's functions that nothing names.

A function declared or defined in product code (not under tests/, bench/, fuzz/,
tools/ or sim/) whose name appears nowhere in the tree but where it is declared and
defined: no call, no address taken, no text naming it (a symbol looked up by name in a
build or plug-in file counts as named). One line per declaration or definition:
name, kind, file:line, the line. Needs Universal Ctags.

Read the list before deleting: a destructor, a Qt or standard-library override and
an export the loader calls by attribute are named by no one and still needed, and an
exported interface (DriverInterface.h, ModuleInterface.h, MathPlugin.h, Stellan.h)
keeps what it declares. Run from anywhere: scripts/unused-functions.py
"""
import collections
import os
import re
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
SKIP = {'.git', 'help', 'dist', 'lang', 'testdata'}
NOT_PRODUCT = {'tests', 'bench', 'fuzz', 'tools', 'sim'}
SOURCES = ('.cpp', '.h', '.c')
TEXTS = ('.txt', '.cmake', '.map', '.ver', '.py', '.sh')
# Named by the compiler or a library, never by the code: not reported.
IMPLICIT = re.compile(r'^(~|__anon|operator|main$|\w+Event$|clone$|construct$|deallocate$|try_lock_for$|'
                      r'setEditorData$|setModelData$|expandingDirections$|hasHeightForWidth$|scrollContentsBy$)')


def walk():
    for folder, subfolders, names in os.walk(ROOT):
        subfolders[:] = [s for s in subfolders if s not in SKIP and not s.startswith('build')]
        for name in names:
            yield os.path.relpath(os.path.join(folder, name), ROOT)


def main():
    token = re.compile(r'[A-Za-z_][A-Za-z0-9_]*')
    named = collections.Counter()
    product = []
    for path in walk():
        if path.endswith(SOURCES + TEXTS):
            with open(os.path.join(ROOT, path), errors='replace') as f:
                named.update(token.findall(f.read()))
        if path.endswith(SOURCES) and not NOT_PRODUCT.intersection(path.split(os.sep)):
            product.append(path)
    tags = subprocess.run(['ctags', '-x', '--c++-kinds=fp', '--language-force=C++', '--extras=-q'] + sorted(product),
                          cwd=ROOT, capture_output=True, text=True, check=True).stdout
    places = collections.defaultdict(list)
    for line in tags.splitlines():
        m = re.match(r'(\S+)\s+(\w+)\s+(\d+)\s+(\S+)\s+(.*)', line)
        if m:
            places[m.group(1)].append(m.groups()[1:])
    for name, where in sorted(places.items()):
        if IMPLICIT.match(name) or named[name] > len(where):
            continue
        for kind, line, path, text in where:
            print(f'{name}\t{kind}\t{path}:{line}\t{text.strip()[:100]}')


if __name__ == '__main__':
    main()
