#!/usr/bin/env python3
"""Checks the predictor's fits against numpy.polyfit: random triples, pairs
and single samples, evaluated before, between and after the samples and
beyond the two-second lead; the lead is capped as the game caps it.

usage: predictor_polyfit.py PREDICTOR_PROBE
"""

import random
import subprocess
import sys

try:
    import numpy
except ImportError:
    sys.exit("FAIL: numpy is missing (Debian package python3-numpy; scripts/install-deps.sh "
             "installs it)")


def main():
    probe = sys.argv[1]
    rng = random.Random(20261224)
    cases = []
    for i in range(600):
        count = (1, 2, 3)[i % 3]
        t0 = rng.uniform(0.0, 500.0)
        times = [t0]
        for _ in range(count - 1):
            times.append(times[-1] + rng.uniform(0.02, 0.3))
        values = [rng.uniform(-1100.0, 1100.0) for _ in times]
        t = times[0] + rng.uniform(-0.5, 4.0)
        cases.append((times, values, t))

    lines = []
    for times, values, t in cases:
        fields = []
        pad = 3 - len(times)
        fields += ["-1 -1"] * pad
        fields += ["%.9g %.9g" % tv for tv in zip(times, values)]
        lines.append("%s %.9g" % (" ".join(fields), t))
    out = subprocess.run([probe], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         check=True).stdout.split("\n")

    # Inputs as the probe holds them: single precision.
    f32 = numpy.float32
    bad = 0
    for (times, values, t), line in zip(cases, out):
        count, got = line.split()
        count, got = int(count), float(got)
        ts = [float(f32(x)) for x in times]
        ys = [float(f32(y)) for y in values]
        t = float(f32(t))
        if count != len(times):
            print("count %d for %d samples" % (count, len(times)))
            bad += 1
            continue
        # The fit's own origin: the oldest of three, the middle of two.
        origin = ts[0]
        s = min(t - origin, 2.0)
        if len(ts) == 1:
            want = ys[0]
        else:
            coeffs = numpy.polyfit([x - origin for x in ts], ys, len(ts) - 1)
            want = float(numpy.polyval(coeffs, s))
        # Single-precision fitting: a tolerance relative to the size of the
        # values and to how far the parabola runs.
        scale = max(1.0, max(abs(y) for y in ys), abs(want))
        tol = 2e-3 * scale
        if abs(got - want) > tol:
            print("samples %r %r at %r: got %r, numpy %r" % (ts, ys, t, got, want))
            bad += 1
    print("%d cases, %d off" % (len(cases), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
