"""The planning tools written out in plain Python, as the model the module is held to."""

import random


def simulator(base_unit, initial_balance, goal, max_loss, rng=random):
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    step = 0
    bet_amount = round(base_unit, 2)
    while balance - bet_amount >= initial_balance - max_loss and balance < initial_balance + goal:
        balance = round(balance - base_unit, 2)
        number = rng.choice(range(37))
        if number in range(1, 19) and step == 0:
            balance = round(balance + 2 * base_unit, 2)
            step = 0
        elif number in range(1, 13) and step == 1:
            balance = round(balance + 3 * base_unit, 2)
            step = 0
        elif number in range(1, 7) and step in range(2, 5):
            balance = round(balance + 6 * base_unit, 2)
            step = 0
        elif number in range(1, 5) and step in range(5, 8):
            balance = round(balance + 9 * base_unit, 2)
            step = 0
        elif number in range(1, 4) and step in range(8, 11):
            balance = round(balance + 12 * base_unit, 2)
            step = 0
        elif number in range(1, 3) and step in range(11, 17):
            balance = round(balance + 18 * base_unit, 2)
            step = 0
        elif number == 1 and step in range(17, 36):
            balance = round(balance + 36 * base_unit, 2)
            step = 0
        else:
            step += 1
        if step == 36:
            break
    if balance >= initial_balance + goal:
        return "yes"
    if balance - bet_amount < initial_balance - max_loss or step == 36:
        return "no"
    return None


def percentage(base_unit, initial_balance, goal, max_loss, quiet, rng=random):
    if not quiet:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 10000
    for _ in range(repetition):
        result += simulator(base_unit, initial_balance, goal, max_loss, rng) == "yes"
    return result * 100 / repetition
