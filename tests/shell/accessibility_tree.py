"""Reads the real window's accessibility tree the way a screen reader does.

Starts a private X server (Xvfb) and a private D-Bus session bus, starts the
built window on them with Qt's AT-SPI bridge switched on, and walks the tree
that the accessibility registry offers: the window, its status bar with its
three named fields, and the described title picture, each where it belongs.

Usage: accessibility_tree.py QUILLMOOR [--dump FILE]
Exits 0 when the tree is as it should be, 1 when it is not, and 77 (skipped)
with the reason when Xvfb, the session bus, the accessibility bus or the
Python AT-SPI bindings are not there.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77

# Left and right edges of the three status fields, in window pixels, and the
# names they carry for screen readers, from left to right.
FIELDS = [
    ("Images found", 0, 54, ""),
    ("Last image label", 54, 222, "Drop file here"),
    ("Progress", 222, 256, ""),
]


class Skip(Exception):
    """A facility the test needs is missing; the message says which."""


def skip_unless_found(program):
    path = shutil.which(program)
    if path is None:
        raise Skip(f"{program} is not installed")
    return path


def start_xvfb(processes):
    xvfb = skip_unless_found("Xvfb")
    # -displayfd picks a free display and writes its number once ready, so
    # several of these tests can run side by side.
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        [xvfb, "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    processes.append(process)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        display = reader.readline().strip()
    if not display:
        raise Skip("Xvfb did not start")
    return ":" + display


def start_session_bus(processes, environment):
    daemon = skip_unless_found("dbus-daemon")
    process = subprocess.Popen(
        [daemon, "--session", "--nofork", "--nopidfile", "--print-address=1"],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
        env=environment,
    )
    processes.append(process)
    address = process.stdout.readline().decode().strip()
    if not address:
        raise Skip("the D-Bus session bus did not start")
    return address


def require_accessibility_bus():
    """Asks the session bus for the accessibility bus, which it starts."""
    try:
        import gi

        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
    except (ImportError, ValueError) as error:
        raise Skip(f"the Python GObject bindings are missing ({error})")
    try:
        connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        connection.call_sync(
            "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
            None, GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 10000, None)
    except GLib.Error as error:
        raise Skip(f"the accessibility bus cannot be started ({error.message})")


def import_pyatspi():
    try:
        import pyatspi
    except (ImportError, ValueError) as error:
        raise Skip(f"the Python AT-SPI bindings are missing ({error})")
    return pyatspi


def children(node):
    return [node.getChildAtIndex(index) for index in range(node.childCount)]


def find_window(pyatspi, window, seconds):
    """The application named quillmoor and its top-level nodes, once they are
    there; nothing when the window process ends first or time runs out."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and window.poll() is None:
        desktop = pyatspi.Registry.getDesktop(0)
        for application in children(desktop):
            if application is None or application.name != "quillmoor":
                continue
            frames = [child for child in children(application) if child is not None]
            if frames:
                return application, frames
        time.sleep(0.2)
    return None, []


def shown_text(pyatspi, node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def extents(pyatspi, node):
    """Where the node lies on the screen; None for one with no place (the
    application itself)."""
    try:
        component = node.queryComponent()
    except NotImplementedError:
        return None
    box = component.getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def dump(pyatspi, node, origin, depth=0, lines=None):
    """One line a node: role, name, description, text, place in the window."""
    lines = [] if lines is None else lines
    line = f"{'  ' * depth}{node.getRoleName()} \"{node.name}\""
    if node.description:
        line += f" description=\"{node.description}\""
    text = shown_text(pyatspi, node)
    if text is not None:
        line += f" text=\"{text}\""
    box = extents(pyatspi, node)
    if box is not None:
        x, y, width, height = box
        line += f" at ({x - origin[0]}, {y - origin[1]}) size {width} x {height}"
    lines.append(line)
    for child in children(node):
        dump(pyatspi, child, origin, depth + 1, lines)
    return lines


def check_tree(pyatspi, frames):
    """Every fault found in the tree, as sentences."""
    faults = []
    if len(frames) != 1:
        return [f"the program shows {len(frames)} top-level nodes, not one window"]
    window = frames[0]
    if window.getRole() != pyatspi.ROLE_FRAME or window.name != "Quillmoor":
        faults.append(f"the window is a {window.getRoleName()} named \"{window.name}\", "
                      "not a frame named \"Quillmoor\"")
    left, top, width, height = extents(pyatspi, window)
    if (width, height) != (256, 212):
        faults.append(f"the window is {width} x {height}, not 256 x 212")

    def place(node):
        x, y, w, h = extents(pyatspi, node)
        return x - left, y - top, w, h

    parts = children(window)
    bars = [part for part in parts if part.getRole() == pyatspi.ROLE_STATUS_BAR]
    pictures = [part for part in parts if part.getRole() == pyatspi.ROLE_IMAGE]
    if len(bars) != 1:
        faults.append(f"the window holds {len(bars)} status bars, not one")
    else:
        bar = bars[0]
        if place(bar) != (0, 192, 256, 20):
            faults.append(f"the status bar lies at {place(bar)}, not (0, 192, 256, 20)")
        fields = children(bar)
        if len(fields) != len(FIELDS):
            faults.append(f"the status bar holds {len(fields)} fields, not {len(FIELDS)}")
        for field, (name, field_left, field_right, text) in zip(fields, FIELDS):
            if field.getRole() != pyatspi.ROLE_LABEL or field.name != name:
                faults.append(f"a field is a {field.getRoleName()} named \"{field.name}\", "
                              f"not a label named \"{name}\"")
            if not field.description:
                faults.append(f"the field \"{name}\" has no description")
            if shown_text(pyatspi, field) != text:
                faults.append(f"the field \"{name}\" reads {shown_text(pyatspi, field)!r}, "
                              f"not {text!r}")
            x, y, w, h = place(field)
            if (x, x + w, y, h) != (field_left, field_right, 192, 20):
                faults.append(f"the field \"{name}\" spans {x} to {x + w} at {y} "
                              f"(height {h}), not {field_left} to {field_right} at 192")
    if len(pictures) != 1:
        faults.append(f"the window holds {len(pictures)} images, not one")
    else:
        picture = pictures[0]
        if picture.name != "Title picture" or not picture.description:
            faults.append(f"the picture is named \"{picture.name}\" with description "
                          f"\"{picture.description}\"")
        if place(picture) != (0, 0, 256, 192):
            faults.append(f"the picture lies at {place(picture)}, not (0, 0, 256, 192)")
    return faults


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_window(program, environment, display, log_path):
    window_environment = dict(environment, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                              QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ALSOFT_DRIVERS="null")
    # Under AddressSanitizer, strict string checks trip over libxkbcommon-x11,
    # which strndup()s keymap names that are not NUL-terminated (legal: it
    # reads at most n bytes). That is the keyboard library's business, not
    # the window's; every other check stays on.
    if "ASAN_OPTIONS" in window_environment:
        window_environment["ASAN_OPTIONS"] += ":strict_string_checks=0"
    with open(log_path, "wb") as log:
        return subprocess.Popen(
            [program],
            env=window_environment,
            stdout=subprocess.DEVNULL,
            stderr=log,
        )


def run(program, dump_path):
    processes = []
    runtime = tempfile.mkdtemp(prefix="quillmoor-a11y-")
    log_path = os.path.join(runtime, "window.log")
    try:
        # Nothing of the caller's desktop session: no display, no bus, no
        # accessibility bus address, no sound backend or Qt platform of its
        # choosing. The buses run without a display; only the window has one.
        environment = {
            key: value for key, value in os.environ.items()
            if key not in ("DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                           "AT_SPI_BUS_ADDRESS", "ALSOFT_CONF", "QT_ACCESSIBILITY",
                           "NO_AT_BRIDGE", "WAYLAND_DISPLAY")
        }
        environment["XDG_RUNTIME_DIR"] = runtime
        environment["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes, environment)
        os.environ.clear()
        os.environ.update(environment)
        require_accessibility_bus()
        pyatspi = import_pyatspi()

        # On a shared machine another X server may come and go on the display
        # just picked; a window that cannot reach its display gets a fresh
        # server, twice at most.
        for _ in range(3):
            xvfb_count = len(processes)
            display = start_xvfb(processes)
            window = start_window(program, environment, display, log_path)
            processes.append(window)
            application, frames = find_window(pyatspi, window, seconds=30)
            if application is not None or window.poll() is None:
                break
            for process in processes[xvfb_count:]:
                stop(process)
            del processes[xvfb_count:]
        if application is None:
            print("the window never appeared in the accessibility tree", file=sys.stderr)
            with open(log_path, encoding="utf-8", errors="replace") as log:
                print(log.read(), file=sys.stderr)
            return 1

        origin = extents(pyatspi, frames[0])[:2]
        lines = dump(pyatspi, application, origin)
        tree = "\n".join(lines) + "\n"
        print(tree, end="")
        if dump_path:
            with open(dump_path, "w", encoding="utf-8") as out:
                out.write(tree)
        faults = check_tree(pyatspi, frames)
        if window.poll() is not None:
            faults.append(f"the window ended (status {window.returncode}) while it was read")
            with open(log_path, encoding="utf-8", errors="replace") as log:
                print(log.read(), file=sys.stderr)
        for fault in faults:
            print("FAULT: " + fault, file=sys.stderr)
        return 1 if faults else 0
    except Skip as reason:
        print(f"Skipped: {reason}", file=sys.stderr)
        return SKIPPED
    finally:
        # The window first, then its X server, then the session bus (the
        # accessibility bus and registry it started leave with it).
        for process in reversed(processes):
            stop(process)
        shutil.rmtree(runtime, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--dump")
    arguments = parser.parse_args()
    sys.exit(run(arguments.program, arguments.dump))


if __name__ == "__main__":
    main()
