"""The live run written out in plain Python, as the model `Velmora_Strategy` is held to.

`strategy(host, **arguments)` plays the run against a recording host (`recording_host.Host`):
every host call goes through `host.kestrine`, `host.stavorn` and `host.time`, so the model's
call log can be compared call for call with the log of the module's run on a second host
with the same script. `datetime` and the sender address are the ones the test gives.
"""

import math
from decimal import Decimal

STRATEGY_NAME = "Velmora"
GOLD_TABLE = "French Roulette Gold"

SQUARES = [
    ((1, 2, 4, 5), [1, 2, 4, 5]),
    ((7, 8, 10, 11), [7, 8, 10, 11]),
    ((13, 14, 16, 17), [13, 14, 16, 17]),
    ((19, 20, 22, 23), [19, 20, 22, 23]),
    ((25, 26, 28, 29), [25, 26, 28, 29]),
    ((31, 32, 34, 35), [31, 32, 34, 35]),
    ((3, 6), [2, 3, 5, 6]),
    ((9, 12), [8, 9, 11, 12]),
    ((15, 18), [14, 17, 15, 18]),
    ((21, 24), [20, 23, 21, 24]),
    ((27, 30), [26, 29, 27, 30]),
    ((33, 36), [32, 35, 33, 36]),
]

CORNERS = [
    ((1, 2, 4, 5), 1),
    ((7, 8, 10, 11), 7),
    ((13, 14, 16, 17), 13),
    ((19, 20, 22, 23), 19),
    ((25, 26, 28, 29), 25),
    ((31, 32, 34, 35), 31),
    ((3, 6), 2),
    ((9, 12), 8),
    ((15, 18), 14),
    ((21, 24), 20),
    ((27, 30), 26),
    ((33, 36), 32),
]


def where_is_it(number, domain):
    if domain == 18 or domain == 12 or domain == 6 or domain == 3:
        start = (number - 1) // domain * domain + 1
        return list(range(start, start + domain))
    if domain == 4:
        for members, square in SQUARES:
            for member in members:
                if number == member:
                    return list(square)
        return None
    if domain == 2:
        k = 1 if number % 3 == 0 else 0
        return [number - k, number - k + 1]
    if domain == 1:
        return number
    return None


def place_ladder_bet(
    host, step, number, unit_counts_dict, balance, base_unit, casino, table, currency, initial_balance, version
):
    kestrine = host.kestrine
    spot = None
    if number in range(1, 19) and step == 0:
        spot = ("click_on_first_half", ())
    if number in range(19, 37) and step == 0:
        spot = ("click_on_second_half", ())
    if step == 1:
        spot = ("click_on_twelve", ((number - 1) // 12 + 1,))
    if step in (2, 3, 4):
        spot = ("click_on_six", (math.ceil(number / 6) + number // 6 - (number % 6 == 0),))
    if step in (5, 6, 7):
        for members, lowest in CORNERS:
            if any(number == member for member in members):
                spot = ("click_on_square", (lowest,))
                break
    if step in (8, 9, 10):
        spot = ("click_on_triple", ((number - 1) // 3 + 1,))
    if step in range(11, 17):
        a = number - 1 if number % 3 == 0 else number
        spot = ("click_on_cheval", (a, a + 1))
    if step in range(17, 36):
        spot = ("click_on_number", (number,))
    if spot is None:
        return balance
    name, where = spot
    for base_unit_0, count in unit_counts_dict.items():
        kestrine.click_at_base_unit(casino, table, currency, base_unit_0, balance, initial_balance, version)
        for click in range(count):
            getattr(kestrine, name)(casino, table, *where)
            host.time.sleep(0.01)
    balance -= base_unit
    balance = round(balance, 2)
    return balance


def require_lucky_number(number):
    message = f"the lucky number must be an int from 1 to 36, got {number!r}"
    if not isinstance(number, int) or isinstance(number, bool):
        raise TypeError(message)
    if not 1 <= number <= 36:
        raise ValueError(message)


def strategy(
    host,
    datetime,
    mailbox,
    casino,
    table,
    currency,
    base_unit,
    initial_balance,
    goal,
    max_loss,
    number,
    to_addr,
    version,
    liveStats,
):
    Kestrine, Stavorn, time = host.kestrine, host.stavorn, host.time
    require_lucky_number(number)
    start_time = time.time()
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    step = 0
    spin = 1
    spins = []
    balances = []
    max_straight_up = Kestrine.max_bets(casino, table)[0]
    bet_amount = round(base_unit, 2)
    unit_counts_dict = Kestrine.find_best_combination(casino, table, currency, round(bet_amount, 2), version)

    mute_called = False
    message_told = False
    while Kestrine.is_light(casino, table):
        if not mute_called:
            Kestrine.mute(casino, table)
            mute_called = True
        if not message_told:
            Kestrine.speak_message()
            time.sleep(7)
            Kestrine.speak_message()
            message_told = True

    if liveStats:
        stats_graph = Stavorn.LiveGraph("Live Stats", STRATEGY_NAME, "assets/Kestrine_logo.ico", initial_balance)
        stats_graph.update_graph(STRATEGY_NAME, [0], [initial_balance], 0)
        stats_graph.keep_alive()

    while (
        balance - bet_amount >= initial_balance - max_loss
        and balance < initial_balance + goal
        and bet_amount <= max_straight_up
    ):
        if Kestrine.can_I_bet(casino, table):
            spins.append(spin - 1)
            balances.append(balance)
            if liveStats:
                stats_graph.update_graph(STRATEGY_NAME, spins, balances, round(bet_amount, 2))
                stats_graph.keep_alive()
            balance = place_ladder_bet(
                host,
                step,
                number,
                unit_counts_dict,
                balance,
                base_unit,
                casino,
                table,
                currency,
                initial_balance,
                version,
            )
        if not Kestrine.bet_time_closed(casino, table):
            continue
        if Kestrine.can_I_bet(casino, table):
            spin = spin + 1
            result = Kestrine.result_check(casino, table, 1)
            if result in where_is_it(number, 18) and step == 0:
                balance = round(balance + 2 * base_unit, 2)
            elif result in where_is_it(number, 12) and step == 1:
                balance = round(balance + 3 * base_unit, 2)
                step = 0
            elif result in where_is_it(number, 6) and (step == 2 or step == 3 or step == 4):
                balance = round(balance + 6 * base_unit, 2)
                step = 0
            elif result in where_is_it(number, 4) and (step == 5 or step == 6 or step == 7):
                balance = round(balance + 9 * base_unit, 2)
                step = 0
            elif result in where_is_it(number, 3) and (step == 8 or step == 9 or step == 10):
                balance = round(balance + 12 * base_unit, 2)
                step = 0
            elif result in where_is_it(number, 2) and step in (11, 12, 13, 14, 15, 16):
                balance = round(balance + 18 * base_unit, 2)
                step = 0
            elif result == number and step in range(17, 36):
                balance = round(balance + 36 * base_unit, 2)
                step = 0
            else:
                if table == GOLD_TABLE and result == 0 and step == 0:
                    balance = balance + round(0.5 * base_unit, 2)
                step = step + 1
        if step == 36:
            break

    spins.append(spin - 1)
    balances.append(balance)
    if liveStats:
        stats_graph.update_graph(STRATEGY_NAME, spins, balances, 0)
        stats_graph.keep_alive()

    if balance >= initial_balance + goal:
        result = "Won"
    elif (balance - bet_amount < initial_balance - max_loss and balance != initial_balance) or step == 36:
        result = "Lost"
    elif balance == initial_balance:
        result = "Tied"
    else:
        result = "Table Limit"

    end_time = time.time()
    total_time = Kestrine.format_time(int(end_time - start_time))
    current_date = datetime.now().date()
    formatted_date = current_date.strftime("%d/%m/%Y")
    Kestrine.save_balance(spins)
    Kestrine.save_balance(balances)
    Kestrine.save_data(
        [formatted_date, casino, STRATEGY_NAME, base_unit, initial_balance, goal, balance, result, total_time]
    )
    if step != 36:
        Kestrine.send_email(
            casino,
            table,
            to_addr,
            result,
            currency,
            base_unit,
            initial_balance,
            balance,
            goal,
            total_time,
            STRATEGY_NAME,
            from_addr=mailbox,
        )
    else:
        Kestrine.send_special_email(to_addr, currency, balance, goal, from_addr=mailbox)
    if liveStats:
        stats_graph.run()
    return None


class Snapshot:
    """Turns a call log into plain values that compare by type and exact value. An argument
    of the run (a str, float or Decimal) is named by its parameter, so that it must be the
    very object passed in; each list is named by its first appearance, so that two logs
    must share their lists in the same way (the graph sees the run's own lists)."""

    def __init__(self, arguments):
        self.arguments = [(name, value) for name, value in arguments.items() if type(value) in (str, float, Decimal)]
        self.lists = []

    def value(self, value):
        for name, argument in self.arguments:
            if value is argument:
                return ("argument", name)
        if isinstance(value, list):
            if not any(value is seen for seen in self.lists):
                self.lists.append(value)
            label = next(i for i, seen in enumerate(self.lists) if seen is value)
            return ("list", label, [self.value(item) for item in value])
        if isinstance(value, tuple):
            return ("tuple", [self.value(item) for item in value])
        if isinstance(value, dict):
            return ("dict", [(self.value(k), self.value(v)) for k, v in value.items()])
        return (type(value).__name__, repr(value))


def comparable_log(host, arguments):
    """The host's whole call log, and what each graph window was shown at each update."""
    snapshot = Snapshot(arguments)
    calls = [(name, snapshot.value(args), snapshot.value(kwargs)) for name, args, kwargs in host.calls]
    frames = [window.frames for window in host.stavorn.graphs]
    return calls, repr(frames)
