"""Result mails, written as standard .eml files to an outbox folder instead of being sent."""

from dataclasses import dataclass
from email.message import EmailMessage
from email.policy import SMTP
from email.utils import formatdate, make_msgid

from ..files.writing import write_replacing
from ..money import show_amount

DEFAULT_SENDER = "velmora@localhost"


@dataclass(frozen=True)
class ResultNews:
    """The arguments of the host's `send_email`, in the order the strategy passes them
    (host_api/kestrine.hpp states the same order; a test holds the two together)."""

    casino: object
    table: object
    to_addr: object
    result: object
    currency: object
    base_unit: object
    initial_balance: object
    balance: object
    goal: object
    total_time: object
    name: object
    from_addr: object = None


def _message(from_addr, to_addr, subject, lines, footer=()) -> EmailMessage:
    message = EmailMessage(policy=SMTP)
    message["From"] = str(from_addr or DEFAULT_SENDER)
    message["To"] = str(to_addr)
    message["Subject"] = subject
    message["Date"] = formatdate(localtime=True)
    message["Message-ID"] = make_msgid(domain="velmora-sandbox.invalid")
    if footer:
        lines = [*lines, "", *footer]
    message.set_content("\n".join(lines) + "\n")
    return message


def result_mail(news: ResultNews, footer=()) -> EmailMessage:
    currency = news.currency
    return _message(
        news.from_addr,
        news.to_addr,
        f"{news.name} at {news.table}: {news.result}",
        [
            f"Your {news.name} chase at {news.casino}, table {news.table}, has ended: {news.result}.",
            "",
            f"Base unit:        {show_amount(news.base_unit)} {currency}",
            f"Starting balance: {show_amount(news.initial_balance)} {currency}",
            f"Goal:             {show_amount(news.goal)} {currency}",
            f"Final balance:    {show_amount(news.balance)} {currency}",
            f"Duration:         {news.total_time}",
        ],
        footer,
    )


def ladder_out_mail(to_addr, currency, balance, goal, from_addr=None, footer=()) -> EmailMessage:
    return _message(
        from_addr,
        to_addr,
        "Lucky number chase stopped after 36 misses in a row",
        [
            "Your lucky number missed 36 spins in a row, so the chase has stopped.",
            "",
            f"Final balance: {show_amount(balance)} {currency}",
            f"Goal:          {show_amount(goal)} {currency}",
        ],
        footer,
    )


def write_mail(path, message: EmailMessage) -> None:
    write_replacing(path, message.as_bytes())
