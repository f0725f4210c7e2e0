# The sandbox loads `Velmora` by name at run time, and reads its documents' JSON schemas from
# its package folder.
from PyInstaller.utils.hooks import collect_data_files

hiddenimports = ["Velmora"]
datas = collect_data_files("velmora_sandbox")
