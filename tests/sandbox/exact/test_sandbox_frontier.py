"""Planning backwards: the frontier of a search held to a plain grid of one exact solve per
setting, and its limits."""

import itertools

import pytest

from velmora_sandbox.exact import ExactSkipped, forecast
from velmora_sandbox.exact import frontier as frontier_module
from velmora_sandbox.exact.frontier import Constraints, frontier, search
from velmora_sandbox.money import from_cents
from velmora_sandbox.runs.fitting import too_large_for

BALANCE, GOALS, LOSSES = 20, (1, 2, 4, 6), (3, 5, 10)
AMOUNTS = list(range(50, 401, 5))  # cents


def amounts_of(goal, max_loss):
    return [cents for cents in AMOUNTS if too_large_for(from_cents(cents), BALANCE, goal, max_loss) is None]


def plain_frontier(constraints):
    """Every setting solved on its own, and the plain definition: kept unless another one is at
    least as good on chance, cost and loss-limit chance and better on one."""
    settings = []
    for goal, max_loss in itertools.product(GOALS, LOSSES):
        for cents in amounts_of(goal, max_loss):
            exact = forecast(from_cents(cents), BALANCE, goal, max_loss)
            if exact.expected_spins == 0:
                continue
            setting = (exact.probability, -exact.expected_net, exact.loss_limit_chance, exact.expected_spins)
            if (
                setting[0] >= constraints.least_chance
                and setting[2] <= constraints.most_loss_limit
                and (constraints.most_cost is None or setting[1] <= constraints.most_cost)
            ):
                settings.append(((goal, max_loss, cents), setting))

    def beats(one, other):
        (p, c, q, _), (p2, c2, q2, _) = one, other
        at_least = p >= p2 and c <= c2 + 1e-15 and q <= q2
        return at_least and (p > p2 or c < c2 - 1e-15 or q < q2)

    return {name for name, setting in settings if not any(beats(other, setting) for _, other in settings)}


@pytest.mark.parametrize(
    "constraints",
    [Constraints(0.0, 1.0), Constraints(0.6, 0.2), Constraints(0.5, 0.3, most_cost=0.1)],
    ids=["everything", "chance and risk", "with a cost"],
)
def test_the_frontier_is_the_plain_grids(constraints):
    grid = search(BALANCE, GOALS, LOSSES, amounts_of)
    found = frontier([s for s in grid.settings if constraints.meets(s)])
    assert {(s.goal, s.max_loss, s.unit_cents) for s in found} == plain_frontier(constraints)
    assert found, "a search that finds nothing holds nothing to the grid"
    # One exact solve per distinct chase in base units, far fewer than the settings.
    assert grid.solves < grid.amounts / 3


def test_the_heat_map_reads_each_pairs_chance_at_one_base_unit():
    grid = search(BALANCE, GOALS, LOSSES, amounts_of)
    chance = grid.chance_at(200)
    for (row, goal), (column, max_loss) in itertools.product(enumerate(GOALS), enumerate(LOSSES)):
        if 200 in amounts_of(goal, max_loss):
            assert chance[row, column] == forecast(2, BALANCE, goal, max_loss).probability
        else:
            assert chance[row, column] != chance[row, column]  # NaN: the amount does not fit


def test_nothing_meets_and_the_closest_is_the_least_short():
    grid = search(BALANCE, GOALS, LOSSES, amounts_of)
    constraints = Constraints(0.99, 0.05)
    assert not [s for s in grid.settings if constraints.meets(s)]
    closest = min(grid.settings, key=constraints.distance)
    # Points short of 99% plus points over 5%, by hand.
    shortest = min(100 * max(0, 0.99 - s.probability) + 100 * max(0, s.loss_limit_chance - 0.05) for s in grid.settings)
    assert constraints.distance(closest) == pytest.approx(shortest)
    assert set(constraints.misses(closest)) <= {"chance", "loss_limit"} and constraints.misses(closest)


def test_a_search_past_its_limits_is_refused_before_it_solves(monkeypatch):
    monkeypatch.setattr(frontier_module, "MOST_SOLVES", 10)
    monkeypatch.setattr(frontier_module, "sweep", lambda *a, **k: pytest.fail("solved past the limit"))
    with pytest.raises(ExactSkipped, match="more than 10 exact solves"):
        search(BALANCE, GOALS, LOSSES, amounts_of)
    monkeypatch.setattr(frontier_module, "MOST_SOLVES", 20_000)
    monkeypatch.setattr(frontier_module, "MOST_SETTINGS", 100)
    with pytest.raises(ExactSkipped, match="more than 100 settings"):
        search(BALANCE, GOALS, LOSSES, amounts_of)
