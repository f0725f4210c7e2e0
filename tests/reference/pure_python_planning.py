"""The three planning tools as a plain Python plug-in of the host would write them.

The benchmark's baseline: the same chases, the same generator calls, in ordinary Python.
`Kestrine` is the host module, imported as a plug-in imports it.
"""

import random

import Kestrine


def Velmora_Simulator(base_unit, initial_balance, goal, max_loss):
    initial_balance = round(initial_balance, 2)
    balance = round(initial_balance, 2)
    max_loss = round(max_loss, 2)
    goal = round(goal, 2)
    step = 0
    bet_amount = round(base_unit, 2)
    while balance - bet_amount >= initial_balance - max_loss and balance < initial_balance + goal:
        balance = round(balance - base_unit, 2)
        number = random.choice(range(37))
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


def Velmora_Percentage(base_unit, initial_balance, goal, max_loss, quiet):
    if not quiet:
        print("Please wait while calculating the probability ...")
    result = 0
    repetition = 10000
    for _ in range(repetition):
        result += Velmora_Simulator(base_unit, initial_balance, goal, max_loss) == "yes"
    return result * 100 / repetition


def Velmora_Optimal_Base_Unit(casino, table, currency, initial_balance, goal, max_loss):
    print("Please wait while calculating the optimal base unit ...")
    percentages = []
    base_units = Kestrine.get_base_units(casino, table, currency)
    for base_unit in base_units:
        if base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss:
            percentages.append(Velmora_Percentage(base_unit, initial_balance, goal, max_loss, True))
        else:
            percentages.append(0.0)
    max_percentage = max(percentages)
    index = percentages.index(max_percentage)
    return base_units[index], max_percentage
