#!/usr/bin/python3
# A test probe on the accessibility bus, beside xdotool: finds the controls of one process's
# windows whose accessible name matches a pattern and prints, one line each, their screen
# extents and role: "X Y WIDTH HEIGHT ROLE NAME". Exit status 0 when one matched, 1 when none,
# 2 on a usage error. With --dump it prints every control of the process (for writing tests).
#   atspi-probe.py PID PATTERN
#   atspi-probe.py --dump PID
import re
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

MAX_NODES = 5000
MAX_DEPTH = 40


def walk(node, depth, visit, seen):
    if node is None or depth > MAX_DEPTH or seen[0] > MAX_NODES:
        return
    seen[0] += 1
    visit(node, depth)
    try:
        count = node.get_child_count()
    except Exception:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        walk(child, depth + 1, visit, seen)


def describe(node):
    try:
        e = node.get_extents(Atspi.CoordType.SCREEN)
        box = "%d %d %d %d" % (e.x, e.y, e.width, e.height)
    except Exception:
        box = "-1 -1 0 0"
    return "%s %s %s" % (box, node.get_role_name().replace(" ", "_"), node.get_name() or "")


def main(argv):
    dump = len(argv) == 3 and argv[1] == "--dump"
    if not dump and len(argv) != 3:
        print(__doc__ or "usage: atspi-probe.py PID PATTERN | --dump PID", file=sys.stderr)
        return 2
    pid = int(argv[2] if dump else argv[1])
    pattern = None if dump else re.compile(argv[2])
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except Exception:
            continue

        def visit(node, depth):
            try:
                name = node.get_name() or ""
            except Exception:
                return
            if dump:
                print("  " * depth + describe(node))
            elif pattern.search(name):
                found.append(describe(node))

        walk(app, 0, visit, [0])
    for line in found:
        print(line)
    return 0 if dump or found else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
