"""Python's `round(x, 2)` for a whole array of floats at once, as whole hundredths.

`round(x, 2)` rounds the exact binary value of `x` to the nearest hundredth, ties to even, and
returns the float nearest to that hundredth, which is `k / 100` for the int `k` returned here.
Where numpy's long double has a 64-bit significand, x * 100 (53 bits times 7) is exact in it and
its rint is the answer. Elsewhere the product is rounded to a double, which can move it across a
half-hundredth only where it lands on a half exactly; for those its rounding error is recovered
exactly (Dekker's product, with a Veltkamp split of x) and decides the side.
"""

import numpy as np

_SPLIT = 134217729.0  # 2**27 + 1: splits a double into two halves of 26 bits
# Beyond this a float's spacing reaches a quarter of a hundredth and the test for halves fails.
LARGEST = 2.0**44
EXTENDED = np.finfo(np.longdouble).nmant >= 59


def round_hundredths(values) -> np.ndarray:
    """`round(v, 2) * 100` for every float `v`, exactly, as int64."""
    x = np.asarray(values, dtype=np.float64)
    if not np.abs(x).max(initial=0.0) < LARGEST:
        raise ValueError("amounts this large cannot be rounded to the cent as floats")
    if EXTENDED:
        return np.rint(x.astype(np.longdouble) * 100).astype(np.int64)
    return round_hundredths_in_doubles(x)


def round_hundredths_in_doubles(x: np.ndarray) -> np.ndarray:
    scaled = x * 100.0
    nearest = np.rint(scaled)  # ties to even: right unless `scaled` sits on a half exactly
    off = scaled - nearest
    on_half = np.abs(off) == 0.5
    halves = np.flatnonzero(on_half)
    if 4 * halves.size > x.size:  # most of them (a base unit with half a cent): all at once
        nearest += _away(x, scaled, off) * on_half
    elif halves.size:
        nearest[halves] += _away(x[halves], scaled[halves], off[halves])
    return nearest.astype(np.int64)


def _away(x, scaled, off):
    """-1, 0 or +1: the step from the even neighbour to the hundredth that `x` is nearer to, where
    `scaled` (x * 100 rounded) lies half-way (`off`, +0.5 or -0.5) between two."""
    spread = _SPLIT * x
    high = spread - (spread - x)
    low = x - high
    # x * 100 == scaled + error exactly: both products of 100 with a 26-bit half are exact.
    error = (high * 100.0 - scaled) + low * 100.0
    return np.sign(off) * (error * off > 0)
