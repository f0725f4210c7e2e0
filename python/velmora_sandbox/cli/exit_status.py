"""The exit statuses of velmora-sandbox, one for each way a command can end."""

OK = 0
CHECK_OR_SAVE_FAILED = 1
NOT_STARTED = 2
FAILED = 3
INTERRUPTED = 130

HELP = f"""exit statuses:
  {OK}    done: played or planned, shown and saved, and the checks agree
  {CHECK_OR_SAVE_FAILED}    done and shown, but a check disagreed (ledger, search) or a file
       could not be saved
  {NOT_STARTED}    nothing was played: a wrong option, a refused input, an output folder
       that cannot be written to, or the sandbox extra not installed
  {FAILED}    the strategy stopped with an error in the middle of the chase or the plan
  {INTERRUPTED}  interrupted (Ctrl-C): one line says what was kept, and every file left is
       whole
A standard output that cannot be written (closed, or on a full disk) changes none of these: the
work is done and saved all the same, and one line on standard error says what could not be shown."""
