# The side-by-side table: Quillet in its designed window and in a 1132x899 one,
# and GNOME Sushi, each on its own Xvfb screen (1920x1080, no window manager)
# and session bus, with a private HOME; screen_side.py times each request to the
# painted pixels. Runs alternate between the three, run 0 is discarded.
# Environment: RUNS (7), CAP_S (20: a run gives up after this), MEM_CAP_GB (6),
# BENCH_FILES (/tmp/quillet-bench), SHOTS (a folder for the last frame of each
# case and the frame counted as its content, to look at), ROWS (some of the file keys below, comma-separated).
# Usage: sushi_bench.py QUILLET_BIN
import json, os, select, shutil, signal, statistics, subprocess, sys, tempfile, time

from bench_files import make_files

HERE = os.path.dirname(os.path.abspath(__file__))
RUNS = int(os.environ.get("RUNS", "7"))
CAP = float(os.environ.get("CAP_S", "20"))
SHOTS = os.environ.get("SHOTS")
WIDE = (1132, 899)

FILES = [("text100k", "100 KB text"), ("text1m", "1 MB text"), ("sjis10m", "10 MB Shift_JIS text"),
         ("utf8_100m", "100 MB UTF-8 text"), ("log1g", "1 GB log"),
         ("photo1080", "1920x1080 JPEG"), ("photo24mp", "24 MP JPEG (6000x4000)"),
         ("html", "HTML page"), ("pdf3", "3-page PDF"), ("pdf50", "50-page PDF"),
         ("folder1000", "folder of 1,000 files"), ("zip1000", "ZIP of 1,000 members"),
         ("docx", ".docx document")]


def progress(*args):
    print(*args, file=sys.stderr, flush=True)


def japanese_locale():
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    return "ja_JP.UTF-8" if any(n.lower() in ("ja_jp.utf8", "ja_jp.utf-8") for n in names) else None


class Screen:
    """An Xvfb, a session bus and screen_side.py driving one program."""

    def __init__(self, label, role, binary, lang, window=None):
        self.label, self.role, self.binary = label, role, binary
        self.home = tempfile.mkdtemp(prefix=f"quillet-bench-{role}-")
        os.mkdir(os.path.join(self.home, "run"), 0o700)
        data = os.path.join(self.home, "Documents", "Vantreel", "QuilletData")
        os.makedirs(data)
        if window:  # the size Quillet keeps between starts
            with open(os.path.join(data, "config.ini"), "w", newline="") as f:
                f.write(f"[Form]\r\nWidth={window[0]}\r\nHeight={window[1]}\r\n")
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=[write_fd],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            display = ":" + f.readline().strip()
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LC_ALL", "LANGUAGE")}
        env.update(DISPLAY=display, HOME=self.home, LANG=lang,
                   XDG_RUNTIME_DIR=os.path.join(self.home, "run"),
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"))
        self.log = open(os.path.join(self.home, "side.log"), "wb")
        # Answers come on a pipe of their own: the bus's services write to its stdout.
        self.answers, answer_fd = os.pipe()
        self.side = subprocess.Popen(
            ["dbus-run-session", "--", sys.executable, os.path.join(HERE, "screen_side.py"),
             role, binary, str(answer_fd)], stdin=subprocess.PIPE, stdout=self.log,
            stderr=self.log, env=env, pass_fds=[answer_fd], start_new_session=True)
        os.close(answer_fd)
        self.pending = b""

    def ask(self, timeout=None, **cmd):
        self.side.stdin.write((json.dumps(cmd) + "\n").encode())
        self.side.stdin.flush()
        end = time.monotonic() + (timeout or CAP + 60)
        while b"\n" not in self.pending:
            left = end - time.monotonic()
            if left <= 0 or not select.select([self.answers], [], [], left)[0]:
                return {"error": "no answer from the screen's driver"}
            chunk = os.read(self.answers, 65536)
            if not chunk:
                return {"error": "the screen's driver ended; see " + self.log.name}
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return json.loads(line)

    def close(self):
        self.side.stdin.close()
        try:
            self.side.wait(15)
        except subprocess.TimeoutExpired:
            os.killpg(self.side.pid, signal.SIGKILL)
            self.side.wait()
        self.xvfb.terminate()
        self.xvfb.wait()
        self.log.close()
        os.close(self.answers)
        shutil.rmtree(self.home, ignore_errors=True)


class Figures:
    def __init__(self):
        self.times, self.gave_up, self.blank, self.transitions, self.last = [], 0, 0, 0, {}
        self.busy = 0  # runs still working out of sight after their content was on screen
        self.restarts = 0  # times the program was still busy after the warm file

    def add(self, result, timed=True):
        """A request's result; an untimed one (back to the warm file) counts only its frames."""
        if "error" in result:
            progress("  error:", result["error"])
            self.gave_up += timed
            return
        self.transitions += 1
        self.blank += result["blank"]
        if not timed:
            return
        self.last = result
        if result["outcome"] == "done" and result["content"] is not None:
            self.times.append(result["content"])
            self.busy += result["busy"]
        else:
            self.gave_up += 1

    def text(self):
        if not self.times:
            return f"gave up (> {CAP:g} s)" if self.gave_up else "-"
        t = f"{statistics.median(self.times):.0f} ({min(self.times):.0f}-{max(self.times):.0f})"
        t += f", {self.gave_up} gave up" if self.gave_up else ""
        return t + (f", {self.busy} still working after it" if self.busy else "")


def print_result(area, case, quillet, sushi=None, peak_mb=None):
    """One figure for scripts/bench's table, as a line "RESULT {json}"."""
    if not quillet.times:
        return
    t = quillet.times
    o = {"area": area, "case": case, "runs": len(t), "quillet_ms": statistics.median(t),
         "min_ms": min(t), "max_ms": max(t)}
    if peak_mb is not None:
        o["peak_mb"] = peak_mb
    if sushi is not None and sushi.times:
        o.update(peer="GNOME Sushi", peer_ms=statistics.median(sushi.times),
                 ratio=run_ratio(quillet, sushi))
    print("RESULT " + json.dumps(o, ensure_ascii=False), flush=True)


def run_ratio(quillet, sushi):
    """The median of the runs' ratios (the two sides alternate run by run), or of
    the medians when a run of one side gave no figure."""
    q, s = quillet.times, sushi.times
    if not q or not s:
        return None
    if len(q) == len(s):
        return statistics.median(a / b for a, b in zip(q, s))
    return statistics.median(q) / statistics.median(s)


def ratio(quillet, sushi):
    r = run_ratio(quillet, sushi)
    return "-" if r is None else f"{r:.2f}"


def shot(screen, key):
    return os.path.join(SHOTS, f"{screen.label}-{screen.role}-{key}.png") if SHOTS else None


def run_row(screens, files, key):
    """RUNS alternated requests of the file (run 0 discarded), each followed by the warm
    file again, so that every program is warm and holds no big file during another's turn."""
    figures = {s: Figures() for s in screens}
    given_up = set()
    for run in range(RUNS + 1):
        order = screens[run % len(screens):] + screens[:run % len(screens)]
        for s in order:
            if s in given_up:
                continue
            result = s.ask(cmd="show", file=files[key], cap=CAP,
                           shot=shot(s, key) if run == RUNS else None)
            done = result.get("outcome") == "done"
            if run > 0 or not done:
                figures[s].add(result)
            if not done:
                progress(f"  {s.label}: {result.get('outcome', result.get('error'))}")
                given_up.add(s)  # once is enough: it would only cost the cap again
                s.ask(cmd="kill")
            back = back_to_warm(s, files)
            figures[s].restarts += back.get("outcome") != "done"
            if run > 0:
                figures[s].add(back, timed=False)
        progress(f"  {key} run {run}: " + ", ".join(f"{s.label} {figures[s].text()}" for s in screens))
    return figures


def back_to_warm(screen, files):
    """The warm file shown again and the program idle; one still busy with the file
    before after 5 s is started again."""
    back = screen.ask(cmd="show", file=files["other"], quiet=0.5, cap=5, settle=True)
    if back.get("outcome") != "done":
        progress(f"  {screen.label}: not idle after the warm file, restarted")
        screen.ask(cmd="kill")
        screen.ask(cmd="start", cap=30)
        screen.ask(cmd="show", file=files["other"], quiet=0.5, cap=60, settle=True)
    return back


def settled_memory(screens, files, key):
    """Each program shown the file once more and left until it is idle (or the cap):
    its resident memory then."""
    memory = {}
    for s in screens:
        memory[s] = s.ask(cmd="show", file=files[key], cap=CAP, settle=True)
        if memory[s].get("outcome") != "done":
            s.ask(cmd="kill")
        back_to_warm(s, files)
    return memory


# The files after which the idle programs' memory is read, and how the table names them.
MEMORY_AFTER = {"other": "a small text (idle after start)", "photo24mp": "the 24 MP JPEG",
                "utf8_100m": "the 100 MB text", "log1g": "the 1 GB log", "html": "the HTML page"}


def mib(kb):
    return f"{kb / 1024:.0f}" if kb else "?"


def main():
    binary = os.path.abspath(sys.argv[1])
    lang = japanese_locale()
    notes = []
    if not lang:
        lang = "C.UTF-8"
        notes.append("ja_JP.UTF-8 is not generated here: LANG=C.UTF-8 (scripts/setup --bench makes it)")
    files = make_files(os.environ.get("BENCH_FILES", "/tmp/quillet-bench"))
    notes.append(f"LANG={lang}; each screen is grabbed about every 2 ms (MIT-SHM) where its "
                 "top-level windows are or were a frame before")
    notes.append("load average at the start: %.1f %.1f %.1f" % os.getloadavg())
    if SHOTS:
        os.makedirs(SHOTS, exist_ok=True)
    designed = Screen("designed", "quillet", binary, lang)
    wide = Screen(f"{WIDE[0]}x{WIDE[1]}", "quillet", binary, lang, WIDE)
    sushi = Screen("own", "sushi", binary, lang)
    screens = [designed, sushi, wide]
    try:
        table = measure(screens, files, notes)
    finally:
        for s in screens:
            s.close()
    notes.append("load average at the end: %.1f %.1f %.1f" % os.getloadavg())
    print("\n".join(table + [""] + [f"- {n}" for n in notes]))


def measure(screens, files, notes):
    designed, sushi, wide = screens
    for s in screens:
        ready = s.ask(cmd="start", cap=30)
        warm = s.ask(cmd="show", file=files["other"], quiet=0.5, cap=60, settle=True)
        if not ready.get("ready") or warm.get("outcome") != "done":
            raise SystemExit(f"{s.label} {s.role} did not start: {ready} {warm}")
        s.size = "x".join(map(str, warm["window"]))
    rows, blank = [], {s: [0, 0] for s in screens}
    memory = [(MEMORY_AFTER["other"], settled_memory(screens, files, "other"))]
    chosen = os.environ.get("ROWS", "").split(",")
    for key, title in [f for f in FILES if f[0] in chosen or chosen == [""]]:
        progress(f"{title} ...")
        figures = run_row(screens, files, key)
        for s in screens:
            if figures[s].restarts:
                notes.append(f"{title}: {s.role} ({s.label} window) was still busy 5 s after being "
                             f"sent the warm file {figures[s].restarts} times and was restarted")
            blank[s][0] += figures[s].blank
            blank[s][1] += figures[s].transitions
        sushi_size = figures[sushi].last.get("window") or []
        for q in (designed, wide):
            rows.append((f"{title}, Quillet {q.size} / Sushi {'x'.join(map(str, sushi_size))}",
                         figures[q].text(), figures[sushi].text(), ratio(figures[q], figures[sushi])))
            print_result("request to pixels, warm", f"{title}, Quillet {q.size}", figures[q], figures[sushi])
        if key in MEMORY_AFTER:
            progress(f"memory with {MEMORY_AFTER[key]} ...")
            memory.append((MEMORY_AFTER[key], settled_memory(screens, files, key)))
    progress("cold 100 KB text ...")
    cold = {s: Figures() for s in (designed, sushi)}
    for run in range(RUNS + 1):
        for s in (sushi, designed) if run % 2 else (designed, sushi):
            result = s.ask(cmd="cold", file=files["text100k"], cap=CAP)
            if run > 0:
                cold[s].add(result)
    print_result("cold start to pixels", "100 KB text", cold[designed], cold[sushi])
    wide.ask(cmd="kill")
    progress("hand-off ...")
    handoff = designed.ask(cmd="hyperfine", command=f"{designed.binary} {files['other']}",
                           timeout=300)
    gdbus = sushi.ask(cmd="hyperfine", timeout=300, command=(
        "gdbus call --session --dest org.gnome.NautilusPreviewer --object-path "
        "/org/gnome/NautilusPreviewer --method org.gnome.NautilusPreviewer2.ShowFile "
        f"file://{files['other']} '' false"))
    launcher = sushi.ask(cmd="hyperfine", command=f"sushi {files['other']}", timeout=300)
    return table(rows, memory, blank, cold, (handoff, gdbus, launcher), screens, notes)


def hyper_text(result):
    if "times" not in result:
        return "failed: " + result.get("error", "?").strip().splitlines()[-1][:80]
    t = result["times"]
    return f"{statistics.median(t):.1f} ({min(t):.1f}-{max(t):.1f})"


def table(rows, memory, blank, cold, hand, screens, notes):
    designed, sushi, wide = screens
    out = [f"Runs per row: {RUNS} after a discarded warm-up, alternated; times in ms, "
           "median (min-max), from the ShowFile call to the first frame showing the content; "
           "Quillet/Sushi is the median of the runs' ratios.",
           "",
           "| case | Quillet | Sushi | Quillet/Sushi |",
           "| --- | --- | --- | --- |"]
    out += [f"| {r[0]} | {r[1]} | {r[2]} | {r[3]} |" for r in rows]
    out.append(f"| cold start, 100 KB text, Quillet {designed.size} (`quillet FILE`) / Sushi "
               f"(ShowFile starting the service) | {cold[designed].text()} | {cold[sushi].text()} | "
               f"{ratio(cold[designed], cold[sushi])} |")
    for label, states in memory:
        s = states.get(sushi, {})
        note = {"done": "", "gave up": f" (still working after {CAP:g} s)",
                "gave up (memory)": " (stopped at the memory cap)"}.get(s.get("outcome"), "")
        for q in (designed, wide):
            m = states.get(q, {})
            share = m["VmRSS"] / s["VmRSS"] if m.get("VmRSS") and s.get("VmRSS") else None
            out.append(f"| resident memory with {label} shown and the program idle, MiB VmRSS / "
                       f"VmHWM, Quillet {q.size} | "
                       f"{mib(m.get('VmRSS'))} / {mib(m.get('VmHWM'))} | "
                       f"{mib(s.get('VmRSS'))} / {mib(s.get('VmHWM'))}{note} | "
                       f"{'-' if share is None else f'{share:.2f}'} |")
            if m.get("VmRSS"):
                o = {"area": "resident memory, idle", "case": f"{label}, Quillet {q.size}",
                     "unit": "MiB", "quillet_ms": m["VmRSS"] / 1024,
                     "peak_mb": m.get("VmHWM", 0) / 1024}
                if share is not None:
                    o.update(peer="GNOME Sushi", peer_ms=s["VmRSS"] / 1024, ratio=share)
                print("RESULT " + json.dumps(o, ensure_ascii=False), flush=True)
    out.append(f"| emptied frames between two previews (old -> new), in all transitions above | "
               f"{blank[designed][0] + blank[wide][0]} in {blank[designed][1] + blank[wide][1]} | "
               f"{blank[sushi][0]} in {blank[sushi][1]} | |")
    handoff, gdbus, launcher = hand
    out.append(f"| hand-off process to a running instance, median of 30: `quillet FILE` / "
               f"`gdbus call` ShowFile to the running Sushi (reference) | {hyper_text(handoff)} | "
               f"{hyper_text(gdbus)} | {hyper_ratio(handoff, gdbus)} |")
    out.append(f"| the peer's own command to a running instance, `sushi FILE`, median of 30 | | "
               f"{hyper_text(launcher)} | {hyper_ratio(handoff, launcher)} |")
    return out


def hyper_ratio(a, b):
    if "times" not in a or "times" not in b:
        return "-"
    return f"{statistics.median(a['times']) / statistics.median(b['times']):.2f}"


if __name__ == "__main__":
    main()
