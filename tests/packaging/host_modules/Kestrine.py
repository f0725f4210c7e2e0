"""The host's main module, as far as a bundle needs it: a module of this name that `Velmora`
binds at load. Each sandbox run then binds its own stand-in host."""
