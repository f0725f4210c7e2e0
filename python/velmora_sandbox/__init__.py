"""A simulated single-zero roulette host for playing and planning Velmora chases without a casino.

The host's two modules are stood in for by module objects built at run time (`host.SandboxHost.module`
and `graph.make_stavorn`), so the wheel never ships modules under the host's own names.
"""
