#!/usr/bin/env bash
# The layers of the tree (ARCHITECTURE.md): nothing under core/ includes Qt or
# links it, every include of ours names a file from the top of the tree, each
# folder includes only the folders it may use, and no circle of includes runs
# between the libraries' folders. Of tests/, the support that the tests and the
# benchmarks share is a library like the others.
#   tests/layers/layers_test.sh [TOP]
set -u
top=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
. "$top/tests/support/checks.sh"
cd "$top"

sources=$(find core platform keyer gui app cli resources bench fuzz tests/support \
    \( -name '*.cpp' -o -name '*.h' \) | sort)

qt_includes=$(grep -rnE '^\s*#\s*include\s*<(Q[A-Za-z]|q[a-z0-9_]*\.h)' core || true)
check "no Qt include under core/" "" "$qt_includes"
qt_links=$(grep -rn 'Qt6\|qt_' --include=CMakeLists.txt core || true)
check "no Qt library linked under core/" "" "$qt_links"

# Every include of ours: the including file's library, the file included and
# its library. core/<library>/, platform/<library>/ and tests/support/ are
# libraries of their own; any other top folder is one. The layers list the
# folders that each may use, its own included.
includes=$(grep -HE '^\s*#\s*include\s*"[^"]+"' $sources | awk -v files="$sources" '
    function library(path, parts) {
        split(path, parts, "/")
        if (parts[1] == "core" || parts[1] == "platform" || path ~ /^tests\/support\//)
            return parts[1] "/" parts[2]
        return parts[1]
    }
    # The name a layer lists: the top folder, but tests/support of tests/.
    function layer(lib, parts) {
        split(lib, parts, "/")
        return lib == "tests/support" ? lib : parts[1]
    }
    BEGIN {
        split(files, list, "\n")
        for (i in list) exists[list[i]] = 1
        may["core"] = "core"
        may["platform"] = "core platform"
        may["keyer"] = "core keyer"
        may["gui"] = "core platform keyer gui"
        may["app"] = "core platform keyer gui app"
        may["cli"] = "core platform cli"
        may["resources"] = "core resources"
        may["fuzz"] = "core fuzz"
        may["bench"] = "core platform gui bench tests/support"
        may["tests/support"] = "core platform keyer gui tests/support"
    }
    {
        file = substr($0, 1, index($0, ":") - 1)
        name = $0
        sub(/^[^"]*"/, "", name)
        sub(/".*$/, "", name)
        if (name ~ /\.moc$/)
            next
        from = library(file)
        if (!(name in exists)) {
            print "missing " file ": " name
            next
        }
        to = library(name)
        if (index(" " may[layer(from)] " ", " " layer(to) " ") == 0)
            print "wrong " file ": " name
        if (from != to)
            print "edge " from " " to
    }')
# A reading that failed lists no edge at all.
check "the includes between the libraries were read" "yes" "$([ -n "$(echo "$includes" | grep '^edge ')" ] && echo yes)"
missing=$(echo "$includes" | sed -n 's/^missing //p')
wrong=$(echo "$includes" | sed -n 's/^wrong //p')
edges=$(echo "$includes" | sed -n 's/^edge //p' | sort -u)
check "every include of ours names a file from the top" "" "$missing"
check "every include goes to a folder its layer may use" "" "$wrong"

loop=$(echo "$edges" | tsort 2>&1 >/dev/null || true)
check "no circle of includes between the libraries' folders" "" "$loop"

[ "$failures" -eq 0 ]
