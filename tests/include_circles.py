#!/usr/bin/env python3
"""Fails when units of a source folder include each other in a circle.

A unit is a header and its source file of the same name; a unit that includes another
(#include "Name.h" in either file) depends on it. Prints each circle found as
"A -> B -> A" and exits 1; exits 0 when there is none.

    include_circles.py <folder>
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def units(root):
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            stem, ext = os.path.splitext(name)
            if ext in ('.h', '.cpp'):
                found.setdefault(stem, []).append(os.path.join(folder, name))
    return found


def dependencies(found):
    graph = {}
    for unit, paths in found.items():
        needs = set()
        for path in paths:
            with open(path, encoding='utf-8', errors='replace') as f:
                for included in INCLUDE.findall(f.read()):
                    stem = os.path.splitext(os.path.basename(included))[0]
                    if stem != unit and stem in found:
                        needs.add(stem)
        graph[unit] = sorted(needs)
    return graph


def circles(graph):
    """One circle through each unit that lies on one, each circle once."""
    found, seen = [], set()
    state = {}  # 1: on the current path, 2: done
    path = []

    def visit(unit):
        state[unit] = 1
        path.append(unit)
        for need in graph[unit]:
            if state.get(need) == 1:
                circle = path[path.index(need):]
                key = frozenset(circle)
                if key not in seen:
                    seen.add(key)
                    found.append(circle + [need])
            elif need not in state:
                visit(need)
        path.pop()
        state[unit] = 2

    for unit in sorted(graph):
        if unit not in state:
            visit(unit)
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.setrecursionlimit(10000)
    found = circles(dependencies(units(sys.argv[1])))
    for circle in found:
        print('include circle: ' + ' -> '.join(circle))
    print(f'{len(found)} include circle(s) under {sys.argv[1]}')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
