"""What is played and decided: one chase, a plan of base units, a series of chases. Nothing here
prints; what is shown and kept is the command line's."""
