#!/usr/bin/python3
"""What another X client sees of a program's windows, and a close request sent as one.

usage: xwindows.py list PID      one JSON line: the windows whose _NET_WM_PID is PID
       xwindows.py close WINDOW  sends WM_DELETE_WINDOW to WINDOW (decimal or 0x hex)
"""
import json
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event


def atom(d, name):
    return d.intern_atom(name)


def prop(d, window, name, kind=X.AnyPropertyType):
    try:
        reply = window.get_full_property(atom(d, name), kind)
    except Exception:
        return None
    return reply.value if reply else None


def walk(window):
    yield window
    try:
        children = window.query_tree().children
    except Exception:
        return
    for child in children:
        yield from walk(child)


def describe(d, window):
    root = d.screen().root
    geometry = window.get_geometry()
    at = window.translate_coords(root, 0, 0)
    name = prop(d, window, "_NET_WM_NAME") or prop(d, window, "WM_NAME") or b""
    types = prop(d, window, "_NET_WM_WINDOW_TYPE") or []
    states = prop(d, window, "_NET_WM_STATE") or []
    wm_state = prop(d, window, "WM_STATE")
    attributes = window.get_attributes()
    return {
        "id": window.id,
        "name": name.decode("utf-8", "replace") if isinstance(name, bytes) else str(name),
        "mapped": attributes.map_state == X.IsViewable,
        "overrideRedirect": bool(attributes.override_redirect),
        "x": -at.x, "y": -at.y, "width": geometry.width, "height": geometry.height,
        "types": [d.get_atom_name(t) for t in types],
        "states": [d.get_atom_name(s) for s in states],
        # 1 normal, 3 iconic, 0 withdrawn; none before the window manager has seen it
        "wmState": int(wm_state[0]) if wm_state is not None and len(wm_state) else None,
        "xembed": prop(d, window, "_XEMBED_INFO") is not None,
    }


def list_windows(pid):
    d = display.Display()
    found = []
    for window in walk(d.screen().root):
        owner = prop(d, window, "_NET_WM_PID", Xatom.CARDINAL)
        if owner is not None and len(owner) and int(owner[0]) == pid:
            try:
                found.append(describe(d, window))
            except Exception:
                pass  # gone while we looked
    print(json.dumps(found))


def close(window_id):
    d = display.Display()
    window = d.create_resource_object("window", window_id)
    protocols = atom(d, "WM_PROTOCOLS")
    message = event.ClientMessage(window=window, client_type=protocols,
                                  data=(32, [atom(d, "WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.sync()


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "list":
        list_windows(int(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "close":
        close(int(sys.argv[2], 0))
    else:
        sys.exit(__doc__)
