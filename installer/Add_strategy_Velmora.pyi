# Type information for the installer module `Add_strategy_Velmora`, whose import patches the
# host's page. The module carries none of its own (its function has no docstring).
import os as os
import sys as sys

from _typeshed import FileDescriptorOrPath

def add_code_after_line(file_path: FileDescriptorOrPath, code_to_add: str, target_line: str) -> None: ...

code1: str
code2: str
base_path: str
file_path_html: str
file_path_js: str
