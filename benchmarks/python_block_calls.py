#!/usr/bin/python3
"""Block.outputs against sfhost trace: the same N calls of one block, timed both ways.

    PYTHONPATH=SITE /usr/bin/python3 benchmarks/python_block_calls.py [--calls N] [--repeat R]
        [--sfhost build/bin/sfhost] [BLOCK ...]

For each block (default: airload_sf lumped_sf airdata_sf) it makes N calls with seeded inputs
over the whole schedule span, runs them R times through aeroloads.Block.outputs (one vectorised
call) and R times piped through `sfhost trace --hex` (the calls written as JSON Lines, the
results read back as arrays), checks that both give the same bits, and prints the median times
and their ratio; "sfhost alone" is the sfhost process by itself, the calls already written and
its output not read.
"""

import argparse
import json
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

import aeroloads


def calls(block: aeroloads.Block, n: int):
    rng = np.random.default_rng(1)
    t = np.sort(rng.uniform(0.0, 190.0, n))
    major = rng.random(n) < 0.7
    inputs = [rng.uniform(-2.0, 2.0, (n, p.width)) * 10.0 ** rng.integers(-2, 4, (n, p.width))
              for p in block.input_ports]
    return t, major, inputs


def hex_word(x) -> str:
    return "0x%016x" % np.float64(x).view(np.uint64)


def through_sfhost(sfhost: str, name: str, lines: str, widths) -> list:
    """The calls piped through sfhost trace --hex, its outputs read back as arrays."""
    done = subprocess.run([sfhost, "trace", name, "--hex"], input=lines, capture_output=True,
                          text=True, check=True)
    rows = [json.loads(line)["outputs"] for line in done.stdout.splitlines()]
    return [np.array([[int(h, 16) for h in row[p]] for row in rows], dtype=np.uint64)
            .view(np.float64).reshape(-1, w) for p, w in enumerate(widths)]


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("blocks", nargs="*", default=["airload_sf", "lumped_sf", "airdata_sf"])
    parser.add_argument("--calls", type=int, default=10_000)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--sfhost", default=str(Path(__file__).resolve().parents[1] / "build" /
                                               "bin" / "sfhost"))
    args = parser.parse_args()

    print(f"{args.calls} calls per block, median of {args.repeat} runs")
    print(f"{'block':14} {'Block.outputs':>14} {'sfhost trace':>14} {'ratio':>8} "
          f"{'sfhost alone':>14} {'ratio':>8}")
    for name in args.blocks:
        probe = aeroloads.Block(name)
        t, major, inputs = calls(probe, args.calls)
        widths = [p.width for p in probe.output_ports]
        ours, piped, alone = [], [], []
        for _ in range(args.repeat):
            began = time.perf_counter()
            block = aeroloads.Block(name)
            outputs = block.outputs(t, inputs, major=major)
            block.close()
            ours.append(time.perf_counter() - began)

            began = time.perf_counter()
            lines = "".join(
                json.dumps({"t": hex_word(t[k]), "major": bool(major[k]),
                            "inputs": [[hex_word(x) for x in port[k]] for port in inputs]}) + "\n"
                for k in range(t.size))
            traced = through_sfhost(args.sfhost, name, lines, widths)
            piped.append(time.perf_counter() - began)
            began = time.perf_counter()
            subprocess.run([args.sfhost, "trace", name, "--hex"], input=lines,
                           capture_output=True, text=True, check=True)
            alone.append(time.perf_counter() - began)
            for a, b in zip(outputs, traced):
                if not np.array_equal(a.view(np.uint64), b.view(np.uint64)):
                    print(f"{name}: Block.outputs and sfhost trace differ", file=sys.stderr)
                    return 1
        a, b, c = (statistics.median(x) for x in (ours, piped, alone))
        print(f"{name:14} {a * 1e3:11.2f} ms {b * 1e3:11.2f} ms {b / a:7.0f}x "
              f"{c * 1e3:11.2f} ms {c / a:7.0f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
