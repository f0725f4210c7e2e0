"""The chance of each count of successes of n independent trials, in numpy alone.

Each term is worked out on its own as Loader's saddle-point form,
  C(n, k) p^k q^(n-k) = exp(-stirlerr(n) + stirlerr(k) + stirlerr(n-k) - bd0(k, np) - bd0(n-k, nq))
                        * sqrt(n / (2 pi k (n-k))),
where stirlerr is the error of Stirling's formula and bd0(x, m) = x log(x/m) + m - x, summed as a
series where x is near m: no term cancels, so each chance's relative error is about 1e-16 times
the size of its exponent (a few units in the last place near the mean), however large n is (a
product of ratios or lgamma differences would lose digits with every power of ten of n).
"""

import math

import numpy as np

_LOG_SQRT_2PI = 0.5 * math.log(2 * math.pi)
_SERIES_TERMS = 14  # bd0's series where |x - m| < (x + m) / 10: each term 1/100 of the one before


def _stirlerr(n: np.ndarray) -> np.ndarray:
    """log(n!) - log(sqrt(2 pi n) (n/e)^n) for whole n >= 1."""
    n = n.astype(float)
    out = np.empty_like(n)
    small = n <= 15
    if small.any():
        m = n[small]
        lgamma = np.array([math.lgamma(v + 1) for v in m.tolist()])
        out[small] = lgamma - (m + 0.5) * np.log(m) + m - _LOG_SQRT_2PI
    m = n[~small]
    nn = m * m
    s0, s1, s2, s3, s4 = 1 / 12, 1 / 360, 1 / 1260, 1 / 1680, 1 / 1188
    out[~small] = np.select(
        [m > 500, m > 80, m > 35],
        [(s0 - s1 / nn) / m, (s0 - (s1 - s2 / nn) / nn) / m, (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / m],
        (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / m,
    )
    return out


def _bd0(x: np.ndarray, m: np.ndarray) -> np.ndarray:
    """x log(x / m) + m - x, without the cancellation where x is near m."""
    near = np.abs(x - m) < 0.1 * (x + m)
    out = np.empty_like(x)
    far = ~near
    out[far] = x[far] * np.log(x[far] / m[far]) + m[far] - x[far]
    xn, mn = x[near], m[near]
    v = (xn - mn) / (xn + mn)
    total = (xn - mn) * v
    term = 2 * xn * v
    v = v * v
    for j in range(1, _SERIES_TERMS + 1):
        term = term * v
        total = total + term / (2 * j + 1)
    out[near] = total
    return out


def binomial_pmf(n: int, p: float) -> np.ndarray:
    """The chance of 0, 1, ..., n successes in n trials of chance p each."""
    out = np.zeros(n + 1)
    q = 1.0 - p
    if p <= 0.0 or q <= 0.0 or n == 0:
        out[n if p >= 1.0 and n else 0] = 1.0
        return out
    out[0] = math.exp(-_bd0(np.array([float(n)]), np.array([n * q]))[0] - n * p if p < 0.1 else n * math.log(q))
    out[n] = math.exp(-_bd0(np.array([float(n)]), np.array([n * p]))[0] - n * q if q < 0.1 else n * math.log(p))
    if n == 1:
        return out
    k = np.arange(1, n, dtype=float)
    rest = n - k
    whole = _stirlerr(np.array([n]))[0]
    exponent = whole - _stirlerr(k) - _stirlerr(rest) - _bd0(k, n * p + 0 * k) - _bd0(rest, n * q + 0 * k)
    out[1:n] = np.exp(exponent) * np.sqrt(n / (2 * math.pi * k * rest))
    return out
