#!/usr/bin/env bash
# Starts an unlocked GNOME Keyring (Secret Service) on the current D-Bus session, runs the
# command, and stops the keyring again.
set -euo pipefail
keyring_home=$(mktemp -d)
export XDG_DATA_HOME=$keyring_home/data XDG_RUNTIME_DIR=$keyring_home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'test\n' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
status=0
"$@" || status=$?
pkill -u "$(id -u)" -f "gnome-keyring-daemon.*$keyring_home" 2>/dev/null || true
kill "${GNOME_KEYRING_PID:-0}" 2>/dev/null || true
rm -rf "$keyring_home"
exit $status
