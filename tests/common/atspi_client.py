#!/usr/bin/env python3
"""An assistive technology's view of the running tq580, over AT-SPI.

Reads the accessibility tree of the application named on the command line
(on the accessibility bus of the session in DBUS_SESSION_BUS_ADDRESS), finds
the main window's eight button fields by name, opens one field's popup with
its action, chooses a function through the popup's menu item, and presses
Apply. Prints one JSON object with what it saw; exits 0 when every step
worked, 1 with "error" set otherwise.

Usage: atspi_client.py APPLICATION FIELD FUNCTION
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

LIMIT = 20.0  # seconds: a bound on a broken program, not a timing check


def wait_for(what, find):
    deadline = time.monotonic() + LIMIT
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > deadline:
            raise LookupError("no " + what)
        time.sleep(0.1)


def children(node):
    node.clear_cache()
    out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            out.append(child)
    return out


def application(name):
    for app in children(Atspi.get_desktop(0)):
        if app.get_name() == name:
            return app
    return None


def named(node, name):
    for child in children(node):
        if child.get_name() == name:
            return child
    return None


def action_names(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(i) for i in range(action.get_n_actions())]


def do_action(node, wanted):
    """Runs the first action whose name is one of `wanted` (any case)."""
    names = action_names(node)
    for i, name in enumerate(names):
        if name.lower() in wanted:
            node.get_action_iface().do_action(i)
            return name
    raise LookupError("%s has no action %s, only %s" % (node.get_name(), wanted, names))


def main():
    app_name, field_name, function_name = sys.argv[1:4]
    seen = {}
    try:
        Atspi.init()
        app = wait_for("application " + app_name, lambda: application(app_name))
        window = wait_for(
            "window with button fields",
            lambda: next((w for w in children(app) if named(w, "Button 1") is not None), None),
        )
        seen["window"] = window.get_name()
        seen["window_role"] = window.get_role_name()
        names = [c.get_name() for c in children(window)]
        seen["fields"] = [n for n in names if n.startswith("Button ")]
        field = named(window, field_name)
        seen["field_role"] = field.get_role_name()
        seen["field_value"] = field.get_description()
        seen["field_actions"] = action_names(field)
        seen["field_states"] = [
            s.value_nick for s in field.get_state_set().get_states()
        ]
        seen["field_action_done"] = do_action(field, ("showmenu", "press"))

        menu = wait_for(
            "popup with the function " + function_name,
            lambda: next(
                (w for w in children(app) if w is not window and named(w, function_name) is not None),
                None,
            ),
        )
        seen["menu_role"] = menu.get_role_name()
        item = named(menu, function_name)
        seen["item_role"] = item.get_role_name()
        seen["item_action_done"] = do_action(item, ("press", "click"))
        seen["field_value_after"] = wait_for(
            "new value of " + field_name,
            lambda: (lambda v: v if v == function_name else None)(named(window, field_name).get_description()),
        )
        seen["apply_action_done"] = do_action(named(window, "Apply"), ("press", "click"))
    except Exception as error:  # reported whole: the test prints it
        seen["error"] = "%s: %s" % (type(error).__name__, error)
        print(json.dumps(seen))
        return 1
    print(json.dumps(seen))
    return 0


if __name__ == "__main__":
    sys.exit(main())
