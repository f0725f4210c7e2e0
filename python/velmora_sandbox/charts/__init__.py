"""The sandbox's charts, one module per chart. matplotlib is imported here only, and only when a
chart is drawn, so that a command that draws nothing never pays for it."""
