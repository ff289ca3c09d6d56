# Sourced by the tools' tests: $work, a temporary folder of the test's own, removed however the test
# ends: by exit, or by SIGINT, SIGTERM or SIGHUP (Ctrl-C during ctest sends SIGINT to every test),
# also when a second one comes while it is removed (hx_on_exit, tools/signals.sh). A test whose
# EXIT trap does more (end_run) sets it through hx_on_exit as well.
. "$(dirname "$0")/../../tools/signals.sh"
work=$(mktemp -d)
hx_on_exit 'rm -rf "$work"'
hx_exit_on_signals
