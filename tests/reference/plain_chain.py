"""The plain chain of a series' bankroll, the least a forecast of it can do: one kernel (the first
chase's net), no count of goals and no bands. With reset the N-fold convolution of the kernel is
one transform of the whole range of nets, raised to the N-th power; without reset the bankroll
is convolved with the kernel chase by chase, the series stopped below the max loss, bankrolls
below 1e-18 dropped at the top and the chain ended once the chance still alive is below that."""

import numpy as np

NEGLIGIBLE = 1e-18


def lattice_kernel(nets_cents: np.ndarray, chances: np.ndarray, step: int) -> tuple[int, np.ndarray]:
    """(lowest net in steps, chance of each net in steps from it)."""
    units = nets_cents // step
    lowest = int(units.min())
    kernel = np.zeros(int(units.max()) - lowest + 1)
    np.add.at(kernel, units - lowest, chances)
    return lowest, kernel


def reset_bankroll(lowest: int, kernel: np.ndarray, chases: int) -> tuple[int, np.ndarray]:
    """(lowest net in steps, chance of each net in steps from it) of `chases` chases."""
    size = chases * (kernel.size - 1) + 1
    length = 1 << max(1, (size - 1).bit_length())
    power = np.fft.irfft(np.fft.rfft(kernel, length) ** chases, length)[:size]
    return chases * lowest, np.maximum(power, 0.0)


def carried_bankroll(lowest: int, kernel: np.ndarray, start: int, alive_from: int, chases: int):
    """(first lattice index, chance of each final bankroll from it, chases stepped) of a series
    from lattice index `start` that stops below `alive_from`."""
    bank, low = np.array([1.0]), start
    ended = {}
    stepped = 0
    for _ in range(chases):
        cut = max(0, min(bank.size, alive_from - low))
        for at in range(cut):
            ended[low + at] = ended.get(low + at, 0.0) + bank[at]
        bank, low = bank[cut:], low + cut
        if bank.sum() < NEGLIGIBLE:
            bank = np.zeros(0)
            break
        bank, low = np.convolve(bank, kernel), low + lowest
        bank = bank[: int(np.flatnonzero(bank >= NEGLIGIBLE).max(initial=-1)) + 1]
        stepped += 1
    for at, chance in enumerate(bank.tolist()):
        ended[low + at] = ended.get(low + at, 0.0) + chance
    first = min(ended)
    out = np.zeros(max(ended) - first + 1)
    for index, chance in ended.items():
        out[index - first] = chance
    return first, out, stepped
