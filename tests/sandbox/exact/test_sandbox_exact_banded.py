"""The banded solve over balances in cents against the sparse solve it replaced."""

import numpy as np
import pytest

from velmora_sandbox.exact import Budget, banded
from velmora_sandbox.exact.chase import Chase
from velmora_sandbox.exact.sparse import solve_sparse

AWKWARD = [
    (0.125, 100, 10, 50),
    (0.015, 100, 10, 50),  # thousands of balances that reach one another
    (2.675, 100, 10, 50),
    (0.005, 100, 10, 50),  # each stake takes a cent or nothing, by the balance's own digits
    (0.125, 1.07, 0.2, 5),
    (0.015, 1, 0.02, 0.55),
    (1.005, 50, 20, 30),
    (0.3, 10.1, 2.2, 3.3),
]


def agree(args):
    chase = Chase(*args)
    new, old = banded.solve_banded(chase, Budget().start()), solve_sparse(chase, Budget().start())
    for name in ("probability", "loss_limit_chance", "misses_chance", "expected_net"):
        assert getattr(new, name) == pytest.approx(getattr(old, name), abs=1e-12)
    assert new.expected_spins == pytest.approx(old.expected_spins, rel=1e-12)
    assert (new.balances, new.solved_together) == (old.balances, old.solved_together)
    np.testing.assert_array_equal(new.final_cents, old.final_cents)
    np.testing.assert_allclose(new.final_chances, old.final_chances, rtol=0, atol=1e-12)


@pytest.mark.parametrize("args", AWKWARD)
def test_same_outcome_as_the_sparse_solve(args):
    agree(args)


@pytest.mark.parametrize(
    "block, widest",
    [
        (16, banded.WIDEST_BAND),  # many blocks, each coupled to the next by the lower landings
        (banded.BLOCK, 0),  # a band held too wide: one sparse LU instead
    ],
)
@pytest.mark.parametrize("args", [(0.015, 20, 2, 10), (0.005, 2, 0.2, 1), (2.675, 100, 10, 50)])
def test_blocks_and_the_wide_band_give_the_same_outcome(monkeypatch, block, widest, args):
    monkeypatch.setattr(banded, "BLOCK", block)
    monkeypatch.setattr(banded, "WIDEST_BAND", widest)
    agree(args)


@pytest.mark.parametrize("args", [(0.125, 100, 10, 50), (2.675, 100, 10, 50), (0.125, 1.07, 0.2, 5)])
def test_balances_played_ahead_but_not_reachable_are_left_out(monkeypatch, args):
    # Widening from the first round plays most of the range, of which only a few hundred balances
    # are reachable: the rest must count nowhere.
    monkeypatch.setattr(banded, "SLOW_ROUNDS", 0)
    monkeypatch.setattr(banded, "DENSE", 0)
    agree(args)
