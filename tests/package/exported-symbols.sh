#!/usr/bin/env bash
# Fails unless the shared library exports its public classes,
# BrellConfigWidget and BrellNotification, and nothing else of ours: every
# other class stays internal to the library.
set -euo pipefail
library=$1
public='BrellConfigWidget|BrellNotification'

symbols=$(nm -D --defined-only --demangle "$library" | cut -d' ' -f3-)
for class in BrellConfigWidget BrellNotification; do
    if ! grep -q "^$class::" <<<"$symbols"; then
        echo "$class is not exported by $library"
        exit 1
    fi
done
# What the toolchain itself adds to every shared object, and the type
# information of Qt's own classes that sanitized builds emit for their checks.
toolchain='^(_init|_fini|_edata|_end|__bss_start|__(asan|ubsan|odr_asan|sancov)[._a-zA-Z0-9]*|typeinfo (name )?for Q[A-Za-z]*)$'
leaked=$(grep -Ev "$public" <<<"$symbols" | grep -Ev "$toolchain" || true)
if [ -n "$leaked" ]; then
    echo "$library exports more than its public classes:"
    echo "$leaked"
    exit 1
fi
echo "$library exports $(grep -cE "$public" <<<"$symbols") symbols, all of its public classes"
