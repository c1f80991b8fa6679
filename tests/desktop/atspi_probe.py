#!/usr/bin/python3
"""What a screen reader sees of the window program, through AT-SPI.

Usage: atspi_probe.py PID PRESS_NAME

Finds the application of process PID on the accessibility bus (waiting up to 15 s), lists every
named accessible object of it with its role and states, presses the object named PRESS_NAME
through its accessible action ("Press" or "Click"), waits a moment and lists them again. Prints
one JSON object: {"before": [...], "actions": [...], "after": [...]}, each object as
{"name", "role", "states"}. Exit status 2 when the application or the object is not found.
"""
import json
import sys
import time

import pyatspi


def find_application(pid, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def walk(acc, out, depth=0):
    if acc is None or depth > 12:
        return
    name = acc.name
    if name:
        states = acc.getState()
        out.append({
            "name": name,
            "role": acc.getRoleName(),
            "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
            "object": acc,
        })
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), out, depth + 1)


def listing(app):
    out = []
    walk(app, out)
    return out


def public(objects):
    return [{k: v for k, v in o.items() if k != "object"} for o in objects]


def main():
    pid = int(sys.argv[1])
    press = sys.argv[2]
    app = find_application(pid, 15)
    if app is None:
        print(json.dumps({"error": "no application of process %d on the bus" % pid}))
        return 2
    before = listing(app)
    # The window's children come in a moment after the application registers.
    end = time.monotonic() + 10
    while not any(o["name"] == press for o in before) and time.monotonic() < end:
        time.sleep(0.2)
        before = listing(app)
    target = next((o["object"] for o in before if o["name"] == press), None)
    if target is None:
        print(json.dumps({"error": "no object named " + press, "before": public(before)}))
        return 2
    action = target.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, name in enumerate(names):
        if name in ("Press", "Click", "press", "click"):
            action.doAction(i)
            break
    time.sleep(1.0)
    print(json.dumps({"before": public(before), "actions": names, "after": public(listing(app))},
                     ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
