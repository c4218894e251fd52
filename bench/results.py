# Turns the benchmarks' output into bench/RESULTS.md: the machine, one table of
# every figure (lines "RESULT {json}" the benchmarks print) and, below it, each
# benchmark's own text.
# Usage: results.py LOG_DIR BENCH... (LOG_DIR holds BENCH.out and BENCH.err)
import datetime, json, os, platform, statistics, subprocess, sys


def machine():
    cpu = "?"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/meminfo") as f:
        mem_kib = int(f.readline().split()[1])
    debian = open("/etc/debian_version").read().strip() if os.path.exists("/etc/debian_version") else "?"
    qt = subprocess.run(["dpkg-query", "-W", "-f=${Version}", "libqt6core6"],
                        capture_output=True, text=True).stdout or "?"
    return [f"- Date: {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC",
            f"- CPU: {cpu}, {os.cpu_count()} cores as the system reports them",
            f"- Memory: {mem_kib / 1048576:.1f} GiB; kernel {platform.release()}; Debian {debian}; Qt {qt}",
            "- Load average when the table was written: %.1f %.1f %.1f" % os.getloadavg()]


def figures(log, benches):
    rows = []
    for bench in benches:
        path = os.path.join(log, bench + ".out")
        if not os.path.exists(path):
            continue
        for line in open(path, encoding="utf-8", errors="replace"):
            if line.startswith("RESULT "):
                try:
                    rows.append(json.loads(line[7:]))
                except ValueError:
                    pass
    return rows


def merged(rows):
    """Rows of one run each for the same case (one process a run) as one row."""
    out, singles = [], {}
    for r in rows:
        if r.get("runs") == 1 and "peer_ms" not in r:
            key = (r["area"], r["case"])
            if key in singles:
                singles[key]["times"].append(r["quillet_ms"])
                if r.get("peak_mb") is not None:
                    singles[key]["peak_mb"] = max(singles[key].get("peak_mb") or 0, r["peak_mb"])
                continue
            singles[key] = dict(r, times=[r["quillet_ms"]])
            out.append(singles[key])
        else:
            out.append(r)
    for r in singles.values():
        t = r.pop("times")
        r.update(runs=len(t), quillet_ms=statistics.median(t), min_ms=min(t), max_ms=max(t))
    return out


def ms(v):
    return "" if v is None else (f"{v:.1f}" if v < 100 else f"{v:.0f}")


def table(rows):
    out = ["| area | case | runs | Quillet, median (min-max), ms unless marked | peak MiB | peer | peer | Quillet/peer |",
           "| --- | --- | ---: | ---: | ---: | --- | ---: | ---: |"]
    for r in rows:
        spread = f" ({ms(r.get('min_ms'))}-{ms(r.get('max_ms'))})" if "min_ms" in r else ""
        peak = f"{r['peak_mb']:.0f}" if r.get("peak_mb") is not None else ""
        ratio = f"{r['ratio']:.2f}" if r.get("ratio") is not None else ""
        unit = "" if r.get("unit", "ms") == "ms" else " " + r["unit"]
        peer = ms(r.get("peer_ms")) + (unit if r.get("peer_ms") is not None else "")
        out.append(f"| {r['area']} | {r['case']} | {r.get('runs', '')} | {ms(r['quillet_ms'])}{unit}{spread} | "
                   f"{peak} | {r.get('peer', '')} | {peer} | {ratio} |")
    return out


def raw(log, benches):
    out = []
    for bench in benches:
        path = os.path.join(log, bench + ".out")
        text = open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""
        text = "\n".join(l for l in text.splitlines() if not l.startswith("RESULT "))
        status = open(os.path.join(log, bench + ".status")).read().strip() \
            if os.path.exists(os.path.join(log, bench + ".status")) else "?"
        out += ["", f"### bench/run-{bench} ({status})", "", "```", text.strip() or "(no output)", "```"]
    return out


def main():
    log, benches = sys.argv[1], sys.argv[2:]
    lines = ["# Benchmark results", "",
             "Made by `scripts/bench` on the machine below; figures vary from machine to",
             "machine, the ratios are what we track. Times in milliseconds; a peer is the",
             "tool a user would otherwise reach for, measured in the same run.", ""]
    lines += machine() + ["", "## Figures", ""] + table(merged(figures(log, benches)))
    lines += ["", "## Each benchmark's own output"] + raw(log, benches)
    print("\n".join(lines))


if __name__ == "__main__":
    main()
