"""`scipy.sparse.linalg.splu` for the systems the best-play solve factors, without importing
scipy.sparse.

Importing scipy.sparse (with scipy.sparse.linalg for `splu`) brings in scipy's array-API layer,
scipy.linalg and the iterative solvers: about 0.2 s, more than the rest of a plan's best play.
`splu` hands a matrix in compressed columns to one function of its compiled core,
`_superlu.gstrf`; that core alone is loaded here (`scipy_cores`) and handed the very arrays
`splu` would build, and `splu` itself serves wherever the core cannot be loaded.
tests/sandbox/exact/test_sandbox_best_play.py holds the two to the same bits.
"""

import functools

import numpy as np

from ..files.interrupts import held_interrupts
from .scipy_cores import load_core


@functools.cache
def _superlu():
    return getattr(load_core("scipy.sparse.linalg._dsolve._superlu"), "gstrf", None)


def _no_factors(*_):
    raise NotImplementedError("the factors of this solve are not kept as sparse matrices")


def solve_chain(size: int, rows, cols, chances, given: np.ndarray) -> np.ndarray:
    """The solution x of x = given + M x, where M (size x size) holds `chances` at (`rows`,
    `cols`), no two at one place and none on the diagonal: what
    `splu((identity(size, format="csc") - csr_matrix((chances, (rows, cols)))).tocsc()).solve(given)`
    gives."""
    gstrf = _superlu()
    if gstrf is None:
        return _solved_by_scipy(size, rows, cols, chances, given)
    diagonal = np.arange(size)
    entry_rows = np.concatenate((diagonal, rows))
    entry_cols = np.concatenate((diagonal, cols))
    # By column, and down each column by row: the order of a canonical matrix in compressed columns.
    order = np.lexsort((entry_rows, entry_cols))
    values = np.concatenate((np.ones(size), -np.asarray(chances, dtype=float)))[order]
    indices = entry_rows[order].astype(np.intc)
    indptr = np.concatenate(([0], np.cumsum(np.bincount(entry_cols, minlength=size)))).astype(np.intc)
    options = {"DiagPivotThresh": None, "ColPerm": None, "PanelSize": None, "Relax": None}
    factors = gstrf(
        size, values.size, values, indices, indptr, csc_construct_func=_no_factors, ilu=False, options=options
    )
    return factors.solve(given)


def _solved_by_scipy(size: int, rows, cols, chances, given: np.ndarray) -> np.ndarray:
    with held_interrupts():
        from scipy.sparse import csr_matrix, identity
        from scipy.sparse.linalg import splu

    matrix = csr_matrix((chances, (rows, cols)), shape=(size, size))
    return splu((identity(size, format="csc") - matrix).tocsc()).solve(given)
