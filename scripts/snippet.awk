# The lines of the fenced code block that follows the line
# <!-- readme-test: NAME --> in the files given, with -v name=NAME: the
# commands and files the documents show, as the tests and
# scripts/fresh-debian.sh run them.
BEGIN { mark = "<!-- readme-test: " name " -->" }
$0 == mark { found = 1; next }
found == 1 && /^```/ { found = 2; next }
found == 2 && /^```/ { exit }
found == 2 { print }
