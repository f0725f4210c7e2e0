"""Result mails, written as standard .eml files to an outbox folder instead of being sent."""

from email.message import EmailMessage
from email.policy import SMTP
from email.utils import formatdate, make_msgid

from .safe_files import write_replacing


def _message(from_addr, to_addr, subject, lines, footer=()) -> EmailMessage:
    message = EmailMessage(policy=SMTP)
    message["From"] = str(from_addr)
    message["To"] = str(to_addr)
    message["Subject"] = subject
    message["Date"] = formatdate(localtime=True)
    message["Message-ID"] = make_msgid(domain="velmora-sandbox.invalid")
    if footer:
        lines = [*lines, "", *footer]
    message.set_content("\n".join(lines) + "\n")
    return message


def result_mail(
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
    name,
    from_addr,
    footer=(),
) -> EmailMessage:
    return _message(
        from_addr,
        to_addr,
        f"{name} at {table}: {result}",
        [
            f"Your {name} chase at {casino}, table {table}, has ended: {result}.",
            "",
            f"Base unit:        {base_unit} {currency}",
            f"Starting balance: {initial_balance} {currency}",
            f"Goal:             {goal} {currency}",
            f"Final balance:    {balance} {currency}",
            f"Duration:         {total_time}",
        ],
        footer,
    )


def ladder_out_mail(to_addr, currency, balance, goal, from_addr, footer=()) -> EmailMessage:
    return _message(
        from_addr,
        to_addr,
        "Lucky number chase stopped after 36 misses in a row",
        [
            "Your lucky number missed 36 spins in a row, so the chase has stopped.",
            "",
            f"Final balance: {balance} {currency}",
            f"Goal:          {goal} {currency}",
        ],
        footer,
    )


def write_mail(path, message: EmailMessage) -> None:
    write_replacing(path, message.as_bytes())
