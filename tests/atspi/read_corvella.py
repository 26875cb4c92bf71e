#!/usr/bin/python3
# Reads Corvella as a screen reader does, over the accessibility bus:
# starts the program given (with its arguments) on the display and bus of
# the environment, prints the tree of its main window, waits for the
# progress window, prints its tree and the log's text as the text
# interface gives it and as the text-inserted events told it, presses OK
# and waits for the program's end.
#
#   read_corvella.py LOG_NAME TITLE PROGRAM [ARGUMENT...]
#   read_corvella.py --menu ITEM TITLE PROGRAM
#
# The second form starts the program alone, chooses the menu item whose
# name starts with ITEM and prints the tree of the window titled TITLE.
#
# LOG_NAME is the log's accessible name ("処理の経過", "Progress log"),
# TITLE the progress window's title.
# Output, one record a line, fields separated by tabs, texts as JSON:
#   node <window> <depth> <role> <name> <description>   (window: main, progress, dialog)
#   window <role> <name>   (the windows there are, when one never came)
#   log <text>          told <text>          exit <status>
#   error <what went wrong>
# Exit status 0 when every step was reached, 1 otherwise.
import json
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

LIMIT = 60.0


def say(*fields):
    print("\t".join(str(f) for f in fields), flush=True)


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.02)


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []


def walk(node, depth=0):
    yield node, depth
    if depth < 40:
        for child in children(node):
            if child is not None:
                yield from walk(child, depth + 1)


def find_app(name):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app is not None and app.get_name() == name:
            return app
    return None


def wait_for(what, probe, limit=LIMIT):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        pump(0.1)
    say("error", json.dumps("no " + what + " within %d s" % limit))
    return None


def window(app, role, name):
    for child in children(app):
        if child is not None and child.get_role_name() == role and child.get_name() == name:
            return child
    return None


def print_tree(title, top):
    for node, depth in walk(top):
        say("node", json.dumps(title), depth, json.dumps(node.get_role_name()), json.dumps(node.get_name()),
            json.dumps(node.get_description()))


def open_by_menu(menu_item, title, program):
    """Starts the program, chooses menu_item (a prefix of its name) through
    its accessible action and prints the tree of the window titled title."""
    child = subprocess.Popen([program])
    try:
        app = wait_for("application Corvella", lambda: find_app("Corvella"))
        main_window = app and wait_for("main window", lambda: window(app, "frame", "Corvella"))
        if not main_window:
            return 1

        def item():
            for node, _ in walk(main_window):
                if node.get_role_name() == "menu item" and node.get_name().startswith(menu_item):
                    return node
            return None

        found = wait_for("menu item " + menu_item, item)
        if not found:
            return 1
        # The item opens a modal window before its action returns, so the
        # reply may not come: the window is looked for either way.
        Atspi.set_timeout(1000, 1000)
        try:
            found.do_action(0)
        except GLib.Error:
            pass
        Atspi.set_timeout(-1, -1)
        dialog = wait_for("window " + title, lambda: window(app, "dialog", title))
        if not dialog:
            for top in children(app):
                say("window", json.dumps(top.get_role_name()), json.dumps(top.get_name()))
            return 1
        pump(0.5)
        print_tree("dialog", dialog)
        return 0
    finally:
        child.kill()
        child.wait()


def main():
    if sys.argv[1] == "--menu":
        return open_by_menu(sys.argv[2], sys.argv[3], sys.argv[4])
    log_name, title, program, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    told = []

    def on_insert(event):
        try:
            if event.source.get_name() == log_name and event.source.get_role_name() == "text":
                told.append(event.any_data if isinstance(event.any_data, str) else str(event.any_data))
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(on_insert)
    listener.register("object:text-changed:insert")
    child = subprocess.Popen([program] + args)
    ok = False
    try:
        app = wait_for("application Corvella", lambda: find_app("Corvella"))
        if not app:
            return 1
        main_window = wait_for("main window", lambda: window(app, "frame", "Corvella"))
        if not main_window:
            return 1
        print_tree("main", main_window)
        dialog = wait_for("progress window", lambda: window(app, "dialog", title))
        if not dialog:
            for top in children(app):
                say("window", json.dumps(top.get_role_name()), json.dumps(top.get_name()))
            return 1

        def log_and_ok():
            log = ok_button = None
            for node, _ in walk(dialog):
                if node.get_role_name() == "text" and node.get_name() == log_name:
                    log = node
                if node.get_role_name() == "push button" and node.get_name() == "OK":
                    ok_button = node
            if log and ok_button and ok_button.get_state_set().contains(Atspi.StateType.ENABLED):
                return log, ok_button
            return None

        found = wait_for("finished progress window", log_and_ok)
        if not found:
            return 1
        log, ok_button = found
        pump(0.5)  # the last events
        print_tree("progress", dialog)
        say("log", json.dumps(log.get_text(0, log.get_character_count())))
        say("told", json.dumps("".join(told)))
        ok_button.do_action(0)
        try:
            say("exit", child.wait(timeout=30))
            ok = True
        except subprocess.TimeoutExpired:
            say("error", json.dumps("the program did not end after OK"))
    finally:
        listener.deregister("object:text-changed:insert")
        if child.poll() is None:
            child.kill()
            child.wait()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
