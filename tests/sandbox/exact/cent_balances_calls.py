"""What the ordered solve hands the compiled solver for a chase, caught on its way, and the way to
call the solver with it: the tests of the solver's entry start from these real calls."""

from velmora_sandbox.exact import Budget
from velmora_sandbox.exact import cent_balances as cent_balances_module
from velmora_sandbox.exact._cent_balances import solve as solve_in_cents
from velmora_sandbox.exact.chase import Chase


def solve_arguments(args=(0.125, 100, 10, 50), *, half: bool = False) -> list:
    """The arguments solve_cent_balances hands the compiled module for the chase of `args` (`half`: at a
    half-back table), as a list of the seven."""
    caught = []

    def catch(*arguments):
        caught.append(arguments)
        return solve_in_cents(*arguments)

    cent_balances_module.solve_in_cents = catch
    try:
        cent_balances_module.solve_cent_balances(Chase(*args), Budget().start(), half=half)
    finally:
        cent_balances_module.solve_in_cents = solve_in_cents
    return list(caught[0])


def changed(arguments: list, at: int, part: int | None, value) -> list:
    """`arguments` with argument `at`, or item `part` of it, replaced by `value`."""
    arguments = list(arguments)
    if part is None:
        arguments[at] = value
    else:
        arguments[at] = (*arguments[at][:part], value, *arguments[at][part + 1 :])
    return arguments
