#!/bin/sh
# Runs a program and writes how it ended to a file: its exit status, or 128
# and the number of the signal that ended it. The window checks start a
# program so when a step ends it by a signal, since the driver that starts the
# window reaps it and tells nobody how it ended.
# Usage: exit_status.sh STATUS_FILE PROGRAM [ARGUMENTS...]
status=$1
shift
"$@"
echo $? >"$status.new"
mv "$status.new" "$status"
