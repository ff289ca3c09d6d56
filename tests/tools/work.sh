# Sourced by the tools' tests: $work, a temporary folder of the test's own, removed however the test
# ends: by exit, or by SIGINT, SIGTERM or SIGHUP (Ctrl-C during ctest sends SIGINT to every test).
. "$(dirname "$0")/../../tools/signals.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hx_exit_on_signals
