#!/usr/bin/env python3
"""Writes a kubeconfig with N contexts, clusters and users, laid out as kubectl writes it, with
certificate-authority data and user credentials of realistic size (about 15 MB for 10,000)."""
import base64
import hashlib
import sys


def blob(seed: str, size: int) -> str:
    """Deterministic base64 text of `size` characters."""
    raw = b""
    counter = 0
    while len(raw) * 4 // 3 < size:
        raw += hashlib.sha256(f"{seed}/{counter}".encode()).digest()
        counter += 1
    return base64.b64encode(raw).decode()[:size]


def main() -> None:
    # Both arguments are required: a lone count would otherwise be taken for the output path.
    if len(sys.argv) != 3 or not sys.argv[2].isdigit():
        sys.exit(f"usage: {sys.argv[0]} OUTPUT_PATH CONTEXT_COUNT")
    path, count = sys.argv[1], int(sys.argv[2])
    out = ["apiVersion: v1", "clusters:"]
    for i in range(count):
        out += [
            "- cluster:",
            f"    certificate-authority-data: {blob(f'ca{i}', 1500)}",
            f"    server: https://k8s-{i}.example.internal:6443",
            f"  name: cluster-{i}",
        ]
    out.append("contexts:")
    for i in range(count):
        out += [
            "- context:",
            f"    cluster: cluster-{i}",
            f"    namespace: team-{i % 97}",
            f"    user: user-{i}",
            f"  name: context-{i}",
        ]
    out.append(f"current-context: context-{count // 2}")
    out += ["kind: Config", "preferences: {}", "users:"]
    for i in range(count):
        out += [
            f"- name: user-{i}",
            "  user:",
            f"    token: eyJhbGciOiJSUzI1NiJ9.{blob(f'token{i}', 250)}",
        ]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
