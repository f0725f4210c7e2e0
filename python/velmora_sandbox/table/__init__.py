"""The simulated host: a single-zero table (wheel, chips, spots, the table's ledger and clock, its
profiles), the player's records and mail, the live graph window, and loading the strategy module
beside them."""
