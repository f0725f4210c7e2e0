"""The strategy's own size tests: a base unit larger than the goal, the balance or the max loss is
scored 0.0 by its search and never played."""


def too_large_for(base_unit, balance, goal, max_loss) -> str | None:
    """The first of the three amounts that `base_unit` exceeds, or None when it fits."""
    for name, amount in (("goal", goal), ("balance", balance), ("max loss", max_loss)):
        if not base_unit <= amount:
            return name
    return None
