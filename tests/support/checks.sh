# Shared by the shell tests; source it. Gives a scratch folder $work, removed at
# exit, and check, which counts the failures in $failures; end a test with
# [ "$failures" -eq 0 ].
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

check() { # name expected actual
    if [ "$2" == "$3" ]; then
        echo "ok   $1"
    else
        echo "FAIL $1"; echo "  expected: [$2]"; echo "  actual:   [$3]"
        failures=$((failures + 1))
    fi
}
