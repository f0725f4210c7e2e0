# `Velmora` imports numpy and the host's own modules from compiled code when it loads, where
# the bundler's analysis cannot see the imports. A host that has no module of one of these names
# gets a warning at build time and the ModuleNotFoundError at start, as without the hook.
hiddenimports = ["numpy", "Kestrine", "Stavorn"]
