#!/usr/bin/env python3
"""Converts a fixed set of Freedoom levels and compiles each with the real map compiler.

Per level it reports the brushes the compiler read, its processor time per phase (loading, then
each hull; Quake I builds hulls 0, 1 and 2, Quake II only hull 0), the whole compile's elapsed
and processor time, its peak memory, and the counts of the compiled file (faces, nodes, clip
nodes, leafs). The processor time of a phase is read from /proc as each of the compiler's console
lines arrives (they name the hull and phase), so the figures hold on a busy machine, where the
elapsed times do not.

    python3 bench/compile_levels.py [--target q1|q2] [--levels heavy|light|all|WAD:LEVEL,...]

Skips, with a message and status 0, when the compiler is not at hand.
"""

import argparse
import os
import pty
import re
import resource
import select
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
DOOM = "/usr/share/games/doom"

HEAVY = ["freedoom2:map03", "freedoom2:map10", "freedoom2:map28", "freedoom1:e1m5", "freedoom1:e2m5"]
LIGHT = ["freedoom2:map01", "freedoom1:e1m1", "freedm:map01"]

TICKS = os.sysconf("SC_CLK_TCK")


def process_seconds(pid):
    """User + system processor time of the process (all its threads), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS
    except (OSError, IndexError, ValueError):
        return None


def convert(tessolith, wad, level, target, out_dir):
    """Runs the converter on one level; returns the written map's path or None."""
    out = os.path.join(out_dir, f"{wad}_{level}")
    cmd = [tessolith, "-R", "-RF", os.path.join(DOOM, wad + ".wad"), "-L", level, out]
    if target == "q1":
        cmd.append("-Q1")
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return out + ".map" if os.path.isfile(out + ".map") else None


def compile_map(qbsp, path, target, threads):
    """Compiles one map, watching its console. Returns a dict of figures."""
    work = os.path.dirname(path)
    cmd = [qbsp, "-nocolor", "-nopercent", "-threads", str(threads)]
    if target == "q2":
        cmd += ["-q2bsp", "-nodefaultpaths"]
    bsp = path[:-4] + ".bsp"
    cmd += [os.path.basename(path), os.path.basename(bsp)]
    # A terminal keeps the compiler's output line-buffered, so each line arrives as written.
    master, slave = pty.openpty()
    start = time.monotonic()
    child = subprocess.Popen(cmd, cwd=work, stdin=subprocess.DEVNULL, stdout=slave, stderr=slave)
    os.close(slave)
    marks = []  # (phase, processor seconds at its first line)
    lines = []
    pending = b""
    last_cpu = 0.0
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        cpu = process_seconds(child.pid)
        if cpu is not None:
            last_cpu = cpu
        if not ready:
            if child.poll() is not None:
                break
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            data = b""
        if not data:
            break
        pending += data
        *complete, pending = pending.split(b"\n")
        for raw in complete:
            line = raw.decode("utf-8", "replace").rstrip("\r")
            lines.append(line)
            m = re.match(r"Processing hull (\d+)", line)
            if m:
                marks.append((f"hull{m.group(1)}", last_cpu))
            elif line.startswith("---- FinishBSPFile"):
                marks.append(("finish", last_cpu))
    os.close(master)
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.monotonic() - start
    total_cpu = usage.ru_utime + usage.ru_stime
    fig = {"status": os.waitstatus_to_exitcode(status), "elapsed": elapsed, "cpu": total_cpu,
           "peak_mb": usage.ru_maxrss / 1024.0, "lines": lines}
    # Phase times: from each mark to the next, the last to the process's end.
    bounds = [("load", 0.0)] + marks + [("end", total_cpu)]
    for (name, t0), (_, t1) in zip(bounds, bounds[1:]):
        if name.startswith("hull"):
            fig[name] = max(0.0, t1 - t0)
        elif name == "load":
            fig["load"] = max(0.0, t1 - t0)
    text = "\n".join(lines)
    m = re.search(r"---- ProcessMapBrushes ----.*?([\d,]+) brushes", text, re.S)
    fig["brushes"] = int(m.group(1).replace(",", "")) if m else None
    for lump in ("faces", "nodes", "clipnodes", "leafs", "planes", "brushes"):
        m = re.search(rf"^\s*(\d+)\s+{lump}\s+\d+\s*$", text, re.M)
        fig["bsp_" + lump] = int(m.group(1)) if m else None
    fig["leak"] = "no filling performed" in text or "Leak file written" in text
    return fig


def cell(v, fmt="{:.1f}"):
    return "—" if v is None else fmt.format(v)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tessolith", default=os.path.join(SOURCE, "build", "tessolith"))
    ap.add_argument("--qbsp", default=os.path.join(SOURCE, "..", "shared", "tools", "bin", "qbsp"))
    ap.add_argument("--target", choices=["q1", "q2"], default="q1")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--levels", default="all",
                    help="heavy, light, all, or a list like freedoom2:map10,freedoom1:e1m5")
    ap.add_argument("--keep", help="folder to keep the maps and compiled files in")
    args = ap.parse_args()

    if not os.access(args.qbsp, os.X_OK):
        print(f"skipped: no map compiler at {args.qbsp}")
        return 0
    if not os.access(args.tessolith, os.X_OK):
        print(f"skipped: no converter at {args.tessolith} (build it first)")
        return 0
    levels = {"heavy": HEAVY, "light": LIGHT, "all": HEAVY + LIGHT}.get(args.levels)
    if levels is None:
        levels = args.levels.split(",")

    out_dir = args.keep or tempfile.mkdtemp(prefix="tess-compile-")
    os.makedirs(out_dir, exist_ok=True)
    hulls = ["hull0", "hull1", "hull2"] if args.target == "q1" else ["hull0"]
    print(f"target {args.target}, {args.threads} compiler threads; processor seconds per phase")
    print()
    print("| level | brushes | load | " + " | ".join(h.replace("hull", "hull ") for h in hulls)
          + " | processor | elapsed | peak MB | faces | nodes | clip nodes | leafs | sealed |")
    print("|---" * (13 + len(hulls) - 2) + "|")
    sums = {"cpu": 0.0, "peak": []}
    failed = False
    for entry in levels:
        wad, level = entry.split(":")
        if not os.path.isfile(os.path.join(DOOM, wad + ".wad")):
            print(f"| {wad} {level} | skipped: no {wad}.wad |")
            continue
        path = convert(args.tessolith, wad, level, args.target, out_dir)
        if not path:
            print(f"| {wad} {level} | not converted |")
            failed = True
            continue
        fig = compile_map(args.qbsp, path, args.target, args.threads)
        if fig["status"] != 0:
            failed = True
        with open(path[:-4] + ".qbsp.log", "w") as f:
            f.write("\n".join(fig["lines"]) + "\n")
        row = [f"{wad} {level.upper()}", cell(fig["brushes"], "{:,}"), cell(fig.get("load"))]
        row += [cell(fig.get(h)) for h in hulls]
        row += [cell(fig["cpu"]), cell(fig["elapsed"]), cell(fig["peak_mb"], "{:,.0f}")]
        row += [cell(fig["bsp_" + k], "{:,}") for k in ("faces", "nodes", "clipnodes", "leafs")]
        row.append("leak" if fig["leak"] else ("yes" if fig["status"] == 0 else f"exit {fig['status']}"))
        print("| " + " | ".join(row) + " |", flush=True)
        if entry in HEAVY:
            sums["cpu"] += fig["cpu"]
            sums["peak"].append(fig["peak_mb"])
        if not args.keep:
            for ext in (".map", ".bsp", ".prt", ".pts", ".log", ".qbsp.log"):
                try:
                    os.remove(path[:-4] + ext)
                except OSError:
                    pass
    if sums["peak"]:
        print()
        print(f"heavy levels: processor {sums['cpu']:.1f} s summed, peak memory "
              f"{max(sums['peak']):,.0f} MB at most, {sum(sums['peak']):,.0f} MB summed")
    if not args.keep:
        try:
            os.rmdir(out_dir)
        except OSError:
            pass
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
