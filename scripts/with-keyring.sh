#!/usr/bin/env bash
# Runs a command with an unlocked GNOME Keyring (Secret Service) on the current D-Bus session.
# Meant to run inside dbus-run-session: the keyring daemon ends with that session's bus.
set -euo pipefail
keyring_home=$(mktemp -d)
trap 'rm -rf "$keyring_home"' EXIT
export XDG_DATA_HOME=$keyring_home/data XDG_RUNTIME_DIR=$keyring_home/run
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'test\n' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
"$@"
