#!/usr/bin/env bash
# Installs the Debian packages that building and testing qov need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libfyaml-dev libre2-dev libvectorscan-dev libcurl4-openssl-dev libncurses-dev libsecret-1-dev libkeyutils-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev
  bash zsh fish openssl jq curl tmux keyutils dbus dbus-daemon gnome-keyring libsecret-tools
  python3 hyperfine time diffutils patch acl attr strace ripgrep sd
  bash-completion groff-base man-db lintian dpkg-dev file binutils gzip util-linux
  clang-format-14 clang-tidy-22
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# kubectl and npm may come from elsewhere (a vendor's kubectl, NodeSource's nodejs with its own
# npm); Debian's packages serve only where the command is missing.
command -v kubectl >/dev/null 2>&1 || missing+=(kubernetes-client)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $EUID -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
