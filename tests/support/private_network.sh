#!/bin/sh
# Runs a command with a loopback network of its own where the system allows it, so that a test
# can listen on the program's fixed catalogue address without meeting a real service there.
# Elsewhere the command runs as it is.
if unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
