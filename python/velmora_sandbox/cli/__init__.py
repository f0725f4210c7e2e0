"""The `velmora-sandbox` command line: the parser (`parser`), one module per command (`play`,
`plan`, `series`), what they share (`common`), their exit statuses, console and progress bar.
`main.command` is the console entry point."""
