"""The ordered solve over balances in cents against the sparse solve it replaced, and the compiled
module's handling of what it is given."""

import gc
import sys
import tracemalloc

import numpy as np
import pytest
from cent_balances_calls import changed, solve_arguments
from sparse_solve import solve_sparse

from velmora_sandbox.exact import Budget
from velmora_sandbox.exact._cent_balances import solve as solve_in_cents
from velmora_sandbox.exact.cent_balances import solve_cent_balances
from velmora_sandbox.exact.chase import Chase

AWKWARD = [
    (0.125, 100, 10, 50),
    (0.015, 100, 10, 50),  # thousands of balances that reach one another
    (2.675, 100, 10, 50),
    (0.005, 100, 10, 50),  # each stake takes a cent or nothing, by the balance's own digits
    (0.125, 1.07, 0.2, 5),
    (0.015, 1, 0.02, 0.55),
    (1.005, 50, 20, 30),
    (0.3, 10.1, 2.2, 3.3),
    (0.015, 20, 2, 10),  # a group of over a thousand, swept upwards
    (0.005, 2, 0.2, 1),
    (0.005, 1000, 1, 1),  # solved as one band, wins landing up to two cents lower
    (0.005, 3000, 2, 1),  # groups whose wins drift down, swept downwards
    # A group of thousands that the chase enters with a tiny chance, its nodes mostly below
    # 2**-90: what waits on those must not keep the sweeps going.
    (0.015, 1000, 100, 500),
    (0.015, 100, 100, 50),  # a goal far above where the chase climbs with any chance that shows
    # Balances sparse on the lattice, a few of them shifted copies of a kept cycle: numbered by
    # rank, they are given landings of their own first.
    (0.125, 100, 50, 50),
]
# Chases whose goal lies above the horizon: the balances above it are not searched.
ABOVE_THE_HORIZON = {(0.015, 1000, 100, 500), (0.015, 100, 100, 50)}
# Chases whose wins land at most a few cents lower, solved as one band rather than group by group:
# all their balances are solved together.
BANDED = {(0.015, 100, 10, 50), (0.015, 1, 0.02, 0.55), (0.005, 1000, 1, 1)}


def final_by_cents(result) -> dict:
    return dict(zip(result.final_cents.tolist(), result.final_chances.tolist()))


def agree(args):
    chase = Chase(*args)
    new, old = solve_cent_balances(chase, Budget().start()), solve_sparse(chase, Budget().start())
    for name in ("probability", "loss_limit_chance", "misses_chance", "expected_net"):
        assert getattr(new, name) == pytest.approx(getattr(old, name), abs=1e-12)
    assert new.expected_spins == pytest.approx(old.expected_spins, rel=1e-12)
    if args in ABOVE_THE_HORIZON:
        assert new.balances < old.balances
    else:
        assert new.balances == old.balances
        if args in BANDED:
            assert old.solved_together <= new.solved_together <= new.balances
        else:
            assert new.solved_together == old.solved_together
    # A balance whose visits stay below 2**-90 is not played on, so an ending that only it leads
    # to may be missing; every chance that is there agrees.
    new_final, old_final = final_by_cents(new), final_by_cents(old)
    assert set(new_final) <= set(old_final)
    assert max(abs(new_final.get(cents, 0.0) - chance) for cents, chance in old_final.items()) <= 1e-12
    assert sum(old_final[cents] for cents in set(old_final) - set(new_final)) <= 1e-20


@pytest.mark.parametrize("args", AWKWARD)
def test_same_outcome_as_the_sparse_solve(args):
    agree(args)


@pytest.fixture(scope="module")
def real_arguments():
    return solve_arguments()


# Each case changes the real call's arguments when its test runs, not when the cases are collected.
@pytest.mark.parametrize(
    "change, error",
    [
        (lambda arguments: changed(arguments, 0, 5, 0), ValueError),  # a start that does not play
        (lambda arguments: changed(arguments, 0, 1, 0), ValueError),  # no stride
        (lambda arguments: changed(arguments, 0, 2, -1), ValueError),  # a size out of range
        (lambda arguments: changed(arguments, 0, None, (1, 2)), ValueError),
        (lambda arguments: changed(arguments, 1, 0, "1"), TypeError),
        (lambda arguments: changed(arguments, 2, None, (0.06,)), ValueError),
        (lambda arguments: changed(arguments, 3, 1, (9,) * 36), ValueError),  # a credit slot the ladder has not
        (lambda arguments: changed(arguments, 4, None, (None,)), ValueError),
        (lambda arguments: changed(arguments, 4, 0, 10**9), ValueError),  # a fixed move beyond the lattice
        (lambda arguments: changed(arguments, 5, None, None), TypeError),  # a checkpoint that cannot be called
        (lambda arguments: arguments[:6], TypeError),
    ],
)
def test_bad_arguments_raise_instead_of_solving(real_arguments, change, error):
    with pytest.raises(error):
        solve_in_cents(*change(real_arguments))


# (0.015, 100, 10, 50) is solved as one band, (0.015, 20, 2, 10) group by group; the checkpoint is
# the search's (argument 5) or the solve's (argument 6).
@pytest.mark.parametrize("args", [(0.015, 100, 10, 50), (0.015, 20, 2, 10)])
@pytest.mark.parametrize("checkpoint", [5, 6])
def test_an_exception_from_a_checkpoint_ends_the_solve(args, checkpoint):
    arguments = solve_arguments(args)

    def interrupt(done, total):
        raise KeyboardInterrupt

    arguments[checkpoint] = interrupt
    with pytest.raises(KeyboardInterrupt):
        solve_in_cents(*arguments)


def test_repeated_solves_leak_no_references_and_no_memory():
    """The solver takes its working memory from Python's raw allocator, which tracemalloc traces
    with the rest: a solve's peak shows it, and over repeated solves the traced memory stays flat."""
    arguments = solve_arguments()
    counts = [sys.getrefcount(argument) for argument in arguments]
    reached = solve_in_cents(*arguments)[5]
    traced = []  # after each window of solves
    gc.collect()
    objects = len(gc.get_objects())
    tracemalloc.start()
    try:
        for _ in range(4):
            for _ in range(50):
                result = solve_in_cents(*arguments)
            del result
            gc.collect()
            traced.append(tracemalloc.get_traced_memory()[0])
        tracemalloc.reset_peak()
        solve_in_cents(*arguments)
        peak = tracemalloc.get_traced_memory()[1] - traced[-1]
    finally:
        tracemalloc.stop()
    assert [sys.getrefcount(argument) for argument in arguments] == counts
    assert len(gc.get_objects()) <= objects + 1
    # A few hundred bytes for each balance reached while it solves, and nothing of it kept after.
    assert peak > 100 * reached
    assert max(traced) - traced[0] < 1024, traced


def test_the_solve_gives_every_way_the_chase_ends_as_arrays():
    goal, loss_limit, misses, spins, cycles, reached, together, cents, chances = solve_in_cents(*solve_arguments())
    chances = np.frombuffer(chances, dtype=np.float64)
    assert len(cents) == 8 * chances.size
    assert chances.sum() == pytest.approx(goal + loss_limit + misses, abs=1e-15)
    assert goal + loss_limit + misses == pytest.approx(1.0, abs=1e-12)
