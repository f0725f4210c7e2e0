"""What could not be saved: one line for the player, and the one way a save is tried."""


def could_not_save(what: str, path, error: OSError) -> str:
    return f"could not save the {what} {path}: {error.strerror or error}"


def save_or_note(unsaved: list, what: str, path, write) -> bool:
    """Runs `write()`; when it fails, notes the file in `unsaved` instead of stopping. True when saved."""
    try:
        write()
        return True
    except OSError as error:
        unsaved.append(could_not_save(what, path, error))
        return False
