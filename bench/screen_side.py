# One previewer on its own X screen and session bus, driven by sushi_bench.py
# through JSON lines: commands on stdin, answers on the descriptor ANSWER_FD.
# It sends ShowFile on an open connection, grabs the part of the screen that
# top-level windows cover or covered a frame before (a window may move or resize;
# grabbing only there keeps the X server free for the program measured, where a
# whole-screen grab every few ms kept it busy most of the time and delayed the
# program's own requests) and times the request to the painted pixels, as of the
# moment the grab returned:
#   - content: the first frame in which at least 90% of the pixels that change
#     on the way to the last frame already hold their final value;
#   - final: the frame after which the screen stays within 64 pixels of its end;
#   - a run ends when nothing has changed for QUIET seconds and the program has
#     used under 5% of a core meanwhile (a program still reading or indexing is
#     not done), or, for a timed request, after 3 x QUIET without a change while it
#     works on out of sight (it is then reported as busy); it gives up at CAP
#     seconds or when the program holds over MEM_CAP_GB. Untimed requests (back
#     to the warm file) wait for the program to be idle, so that the next timed
#     request finds it so.
#   - blank: frames between the old and the new preview that are close to
#     neither and show a single colour where the two differ (an emptied area).
# Usage (inside dbus-run-session, DISPLAY set):
#   screen_side.py quillet|sushi QUILLET_BIN ANSWER_FD
import json, os, signal, subprocess, sys, time
from collections import deque

import numpy as np
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib

from xshm import Display, XWindowAttributes, x11
import ctypes

NAME, PATH, IFACE = ("org.gnome.NautilusPreviewer", "/org/gnome/NautilusPreviewer",
                     "org.gnome.NautilusPreviewer2")
PERIOD = 0.002
TICK = os.sysconf("SC_CLK_TCK")
MEM_CAP_KB = float(os.environ.get("MEM_CAP_GB", "6")) * 1024 * 1024


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class Side:
    def __init__(self, role, binary):
        self.role, self.binary = role, binary
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.display = Display(os.environ["DISPLAY"])
        self.children = []  # processes we started, reaped when they end
        self.out = open(os.path.join(os.environ["HOME"], "program.log"), "ab")

    # --- the program ---

    def pid(self):
        """The process that owns the previewer name, or None."""
        try:
            reply = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                       "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                       GLib.Variant("(s)", (NAME,)), None,
                                       Gio.DBusCallFlags.NONE, 1000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def start(self, args=()):
        self.children.append(subprocess.Popen([self.binary, *args], stdout=self.out,
                                              stderr=self.out, stdin=subprocess.DEVNULL))

    def await_pid(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            pid = self.pid()
            if pid:
                return pid
            time.sleep(0.02)
        return None

    def kill(self):
        pid = self.pid()
        if pid:
            os.kill(pid, signal.SIGKILL)
            end = time.monotonic() + 10
            while self.pid() == pid and time.monotonic() < end:
                time.sleep(0.02)
        for child in self.children:
            if child.poll() is None and child.pid == pid:
                child.wait(5)
        self.children = [c for c in self.children if c.poll() is None]
        return {"killed": pid}

    def show_file(self, path):
        # Sent by the bus's own thread; the reply is read and dropped by the loop.
        # Never started by the bus on Quillet's screen: with Quillet gone, the bus
        # would start the other previewer its service file names, and the figures
        # would be that program's.
        flags = Gio.DBusCallFlags.NO_AUTO_START if self.role == "quillet" else Gio.DBusCallFlags.NONE
        self.bus.call(NAME, PATH, IFACE, "ShowFile",
                      GLib.Variant("(ssb)", ("file://" + path, "", False)), None,
                      flags, 60000, None, None, None)

    # --- the screen ---

    def grab(self):
        return self.display.grab_rect(0, 0, self.display.sw, self.display.sh)

    def mapped_windows(self):
        """(x, y, width, height) of each mapped top-level window."""
        d = self.display
        root_ret, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x11.XQueryTree(d.d, d.root, ctypes.byref(root_ret), ctypes.byref(parent),
                              ctypes.byref(children), ctypes.byref(n)):
            return []
        found = []
        for i in range(n.value):
            a = XWindowAttributes()
            if x11.XGetWindowAttributes(d.d, children[i], ctypes.byref(a)) and a.map_state == 2:
                found.append((a.x, a.y, a.width, a.height))
        if children:
            x11.XFree(children)
        return found

    def window_size(self):
        """The largest mapped top-level window's size."""
        sizes = [(w, h) for _, _, w, h in self.mapped_windows()]
        return max(sizes, key=lambda s: s[0] * s[1]) if sizes else None

    def covered(self):
        """The on-screen box (x0, y0, x1, y1) around the mapped top-level windows, or None."""
        boxes = [(max(0, x), max(0, y), min(self.display.sw, x + w), min(self.display.sh, y + h))
                 for x, y, w, h in self.mapped_windows()]
        boxes = [b for b in boxes if b[2] > b[0] and b[3] > b[1]]
        return union(boxes)

    def save(self, frame, path):
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf
        h, w = frame.shape
        rgb = np.stack([(frame >> 16) & 255, (frame >> 8) & 255, frame & 255], -1).astype(np.uint8)
        GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(rgb.tobytes()), GdkPixbuf.Colorspace.RGB,
                                        False, 8, w, h, w * 3).savev(path, "png", [], [])

    # --- a timed request ---

    def watch(self, request, quiet, cap, settle):
        """Runs Request and keeps every changed frame (as the rows that changed)."""
        context = GLib.MainContext.default()
        screen = ScreenWatch(self)
        before = screen.current.copy()
        frames = []  # (ms after the request, first row, the rows that changed)
        cpu = deque()
        pid, pid_checked = None, 0.0
        start = time.perf_counter()
        request()
        last_change, outcome, next_check, busy = start, "done", start, True
        while True:
            now = time.perf_counter()
            context.iteration(False)
            change = screen.look()
            if change:
                t, row, block = change
                frames.append(((t - start) * 1000, row, block))
                last_change = t
            if now >= next_check:
                next_check = now + 0.1
                if pid is None or now - pid_checked >= 1:  # a bus round trip: not every check
                    pid, pid_checked = self.pid(), now
                used = cpu_seconds(pid)
                cpu.append((now, used))
                # The front is the newest sample at least Quiet old.
                while len(cpu) > 1 and now - cpu[1][0] >= quiet:
                    cpu.popleft()
                idle = used is None or (now - cpu[0][0] >= quiet and cpu[0][1] is not None
                                        and used - cpu[0][1] < 0.05 * quiet)
                still = now - last_change
                # Settling on what is shown already changes nothing: idle is enough.
                seen = frames or settle
                if seen and still >= quiet and (idle or (not settle and still >= 3 * quiet)):
                    busy = not idle
                    break
                if now - start >= cap:
                    outcome = "gave up"
                    break
                if resident_kb(pid).get("VmRSS", 0) > MEM_CAP_KB:
                    outcome = "gave up (memory)"
                    break
            spent = time.perf_counter() - now
            if spent < PERIOD:
                time.sleep(PERIOD - spent)
        return before, frames, screen.current, outcome, busy

    def measure(self, request, quiet, cap, shot=None, settle=False):
        before, frames, final, outcome, busy = self.watch(request, quiet, cap, settle)
        result, content_frame = analyse(before, frames, final)
        result.update(outcome=outcome, busy=busy, window=self.window_size(),
                      **resident_kb(self.pid()))
        if shot:
            self.save(final, shot)
            if content_frame is not None:
                self.save(content_frame, shot.replace(".png", "-content.png"))
        return result

    def handle(self, cmd):
        quiet, cap, shot = cmd.get("quiet", 1.0), cmd.get("cap", 20), cmd.get("shot")
        settle = cmd.get("settle", False)
        if cmd["cmd"] == "start":  # the program's first start, untimed
            if self.role == "quillet":
                self.start()
                pid = self.await_pid(cap)
            else:
                pid = True  # the bus starts it on the first request
            return {"ready": bool(pid)}
        if cmd["cmd"] == "show":
            return self.measure(lambda: self.show_file(cmd["file"]), quiet, cap, shot, settle)
        if cmd["cmd"] == "cold":
            self.kill()
            if self.role == "quillet":
                return self.measure(lambda: self.start([cmd["file"]]), quiet, cap, shot)
            return self.measure(lambda: self.show_file(cmd["file"]), quiet, cap, shot)
        if cmd["cmd"] == "kill":
            return self.kill()
        if cmd["cmd"] == "hyperfine":
            return hyperfine(cmd["command"], cmd.get("runs", 30))
        raise ValueError(cmd)


def union(boxes):
    boxes = [b for b in boxes if b]
    if not boxes:
        return None
    return (min(b[0] for b in boxes), min(b[1] for b in boxes),
            max(b[2] for b in boxes), max(b[3] for b in boxes))


class ScreenWatch:
    """The whole screen as last seen, read again where top-level windows are now or
    were at the previous look (a window that shrank or went leaves its old place)."""

    def __init__(self, side):
        self.side = side
        self.current = side.grab()
        self.area = side.covered()

    def look(self):
        """(time of the grab, first changed row, the changed rows whole) or None."""
        area = self.side.covered()
        box, self.area = union([area, self.area]), area
        if box is None:
            return None
        x0, y0, x1, y1 = box
        part = self.side.display.grab_rect(x0, y0, x1 - x0, y1 - y0)
        t = time.perf_counter()
        if part is None:
            return None
        seen = self.current[y0:y1, x0:x1]
        rows = np.flatnonzero((part != seen).any(1))
        if not rows.size:
            return None
        seen[...] = part
        first, last = y0 + rows[0], y0 + rows[-1] + 1
        return t, first, self.current[first:last].copy()


def analyse(before, frames, final):
    changed = before != final
    moved = bool(changed.any())  # frames may change and come back to where they were
    changing = max(1, int(np.count_nonzero(changed)))
    content = final_ms = content_frame = None
    blank = 0
    current = before.copy()
    for i, (ms, row, block) in enumerate(frames):
        current[row:row + block.shape[0]] = block
        to_final = int(np.count_nonzero(current != final))
        if content is None and to_final <= changing // 10:
            content, content_frame = ms, current.copy()
        if final_ms is None and to_final <= 64:
            final_ms = ms
        if (moved and i < len(frames) - 1 and to_final > changing // 10
                and looks_emptied(current, before, changed, changing)):
            blank += 1
    if not frames:
        content = final_ms = None
    return {"content": content, "final": final_ms, "frames": len(frames), "blank": blank,
            "changing": changing}, content_frame


def looks_emptied(frame, before, changed, changing):
    """Far from the old frame too, and a single colour where old and new differ."""
    if np.count_nonzero(frame != before) <= changing // 10:
        return False
    values = frame[changed]
    sample = values[::max(1, values.size // 5000)]
    colours, counts = np.unique(sample, return_counts=True)
    return np.count_nonzero(values == colours[counts.argmax()]) >= 0.95 * values.size


def cpu_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICK
    except (OSError, TypeError, IndexError):
        return None


def resident_kb(pid):
    out = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(("VmRSS:", "VmHWM:")):
                    out[line.split(":")[0]] = int(line.split()[1])
    except (OSError, TypeError):
        pass
    return out


def hyperfine(command, runs):
    report = os.path.join(os.environ["HOME"], "hyperfine.json")
    done = subprocess.run(["hyperfine", "-N", "--warmup", "3", "--runs", str(runs),
                           "--export-json", report, command],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
    if done.returncode != 0:
        return {"error": done.stderr.decode(errors="replace")[-300:]}
    times = json.load(open(report))["results"][0]["times"]
    return {"times": [t * 1000 for t in times]}


def main():
    side = Side(sys.argv[1], sys.argv[2])
    answers = os.fdopen(int(sys.argv[3]), "w")
    for line in sys.stdin:
        try:
            reply = side.handle(json.loads(line))
        except Exception as e:  # reported to the coordinator, which goes on
            reply = {"error": repr(e)}
        print(json.dumps(reply), file=answers, flush=True)
    side.kill()


if __name__ == "__main__":
    main()
