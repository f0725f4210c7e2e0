"""The player's pages: one self-contained HTML file per plan or series, another view of the answers
the runs worked out; the page's own script moves over them, with no solver, server or network."""
