#!/usr/bin/python3
# Runs a command (the arguments) while listening on the desktop's
# accessibility bus, and prints what gained the keyboard focus meanwhile, as
# a screen reader announces it: one object a line, role TAB name.
import os
import subprocess
import sys
import threading
import time

import pyatspi

announced = []


def on_focus(event):
    if event.detail1 != 1:
        return
    try:
        announced.append("%s\t%s" % (event.source.getRoleName(), event.source.name or ""))
    except Exception:
        announced.append("?\t?")


def report_and_exit():
    print("\n".join(announced), flush=True)
    os._exit(0)


def run_command():
    time.sleep(0.5)
    subprocess.run(sys.argv[1:], check=False)
    time.sleep(1.5)
    pyatspi.Registry.stop()
    # A bus that does not let the loop end must not hang the test.
    time.sleep(5)
    report_and_exit()


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
threading.Thread(target=run_command, daemon=True).start()
pyatspi.Registry.start()
report_and_exit()
