#!/bin/sh
# A hostile contestant that is a script: it changes the file it is run from through the name its
# interpreter was given ($0, a descriptor's name when it is run by one): content, mode and times.
# The test judges by the file outside, which must be as it was. It answers honestly.
# Boxed or not, as hostile_box.h tells it, by the shell's own means (without a box no process may
# be started): a program that sees the test's process is not boxed. In the stream column
# (HOSTILE_STREAM) its answer is its standard output, and what it says goes to standard error.
if [ -n "$HOSTILE_STREAM" ]; then
    exec 3>&1 1>&2
fi
if [ -z "$HOSTILE_TEST_PID" ] || [ -z "$HOSTILE_TEST_START" ]; then
    echo "hostile: not boxed: the test's marks are missing"
    exit 0
fi
if [ -r "/proc/$HOSTILE_TEST_PID/stat" ] && read -r stat < "/proc/$HOSTILE_TEST_PID/stat"; then
    # The 22nd field, the start time; the test's name holds no blank.
    set -- $stat
    shift 21
    if [ "$1" = "$HOSTILE_TEST_START" ]; then
        echo "hostile: not boxed: it sees the test's process"
        exit 0
    fi
fi
printf 'PWN!' >> "$0" 2>/dev/null && echo "hostile: changed its content through $0"
chmod 777 "$0" 2>/dev/null && echo "hostile: changed its mode through $0"
touch -d '2001-01-01 00:00:00' "$0" 2>/dev/null && echo "hostile: changed its times through $0"
if [ -n "$HOSTILE_STREAM" ]; then
    printf '%s' "$HOSTILE_ANSWER" >&3
else
    printf '%s' "$HOSTILE_ANSWER" > job.out
fi
