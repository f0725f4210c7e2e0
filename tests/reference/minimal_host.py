"""The least host a chase of the strategy can be played against: the same wheel (pockets drawn
as `table.wheel.Wheel` draws them from the chase's seed), the table's chips composed once, and
nothing kept, checked or recorded. The series bench measures the sandbox table against it, and
checks that both play each chase to the same end."""

import random
import types

HOST_NAMES = (
    "max_bets",
    "find_best_combination",
    "is_light",
    "mute",
    "speak_message",
    "can_I_bet",
    "bet_time_closed",
    "result_check",
    "click_at_base_unit",
    "click_on_first_half",
    "click_on_second_half",
    "click_on_twelve",
    "click_on_six",
    "click_on_square",
    "click_on_triple",
    "click_on_cheval",
    "click_on_number",
    "get_base_units",
    "format_time",
    "save_balance",
    "save_data",
    "send_email",
    "send_special_email",
)


class _StillClock:
    """The strategy's `time`: it only reads the time, at the start and the end of a chase."""

    @staticmethod
    def time():
        return 0.0

    @staticmethod
    def sleep(seconds):
        pass


def minimal_host(seed, straight_up_max, chips: dict):
    """(host module, clock, record) for one chase: `record` holds what the strategy stored."""
    draw = random.Random(seed).getrandbits
    rolling = [False]
    pocket = [None]
    record = []

    def nothing(*args, **kwargs):
        return None

    def can_I_bet(casino, table):
        if rolling[0]:
            # randrange(37) as the wheel draws it: six bits until one is below 37.
            drawn = draw(6)
            while drawn >= 37:
                drawn = draw(6)
            pocket[0] = drawn
            rolling[0] = False
        return True

    def bet_time_closed(casino, table):
        rolling[0] = True
        return True

    host = types.ModuleType("Kestrine")
    for name in HOST_NAMES:
        setattr(host, name, nothing)
    host.max_bets = lambda casino, table: [straight_up_max]
    host.find_best_combination = lambda casino, table, currency, amount, version: chips
    host.is_light = lambda casino, table: False
    host.can_I_bet = can_I_bet
    host.bet_time_closed = bet_time_closed
    host.result_check = lambda casino, table, count: pocket[0]
    host.format_time = lambda seconds: "0:00:00"
    host.save_data = record.extend
    return host, _StillClock, record
