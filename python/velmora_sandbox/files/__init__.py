"""The player's files: claiming numbered ones, writing whole files and appending whole rows, and
saying what could not be saved."""
