#!/usr/bin/env bash
# A real print: a print server of our own (its files in a temporary folder, a
# local socket only) with one queue that writes what it receives to a file,
# seen by Wine as the default printer. The print dialog prints the whole list
# as a summary and as a detail; each job is turned into a PDF, its text checked
# and its first page saved as a picture beside the test to look at.
# Skipped (77) with the reason where the print server cannot be had.
set -u
exe="$1"
pictures="$2"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
skip() { echo "SKIPPED: $*"; exit 77; }

cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
[ -x "$cupsd" ] || skip "no cupsd (Debian package cups)"
for cmd in lpadmin lpstat ps2pdf pdftoppm pdftotext; do
    command -v "$cmd" >/dev/null || skip "no $cmd"
done
[ -f "$ppd" ] || skip "no $ppd (Debian package printer-driver-cups-pdf)"

dir=$(mktemp -d /tmp/tavrix-print.XXXXXX)
server=""
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
mkdir -p "$dir"/{cache,state,spool,log}
cat >"$dir/cups-files.conf" <<CONF
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/spool
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice Yes
SystemGroup $(id -gn)
Sandboxing Relaxed
CONF
cat >"$dir/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
DefaultAuthType None
Browsing Off
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
"$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" >"$dir/log/stdout" 2>&1 &
server=$!
export CUPS_SERVER="$dir/cups.sock"
for _ in $(seq 1 50); do [ -S "$CUPS_SERVER" ] && break; sleep 0.1; done
[ -S "$CUPS_SERVER" ] || skip "the print server did not start: $(cat "$dir/log/stdout" "$dir/log/error_log" 2>/dev/null | tail -3)"
lpadmin -p TavrixTest -E -v "file://$dir/out.ps" -P "$ppd" 2>/dev/null &&
    lpadmin -d TavrixTest || skip "the print server refused the test queue"

status=0
for kind in summary detail; do
    rm -f "$dir/out.ps"
    TAVRIX_PRINT_QUEUE=TavrixTest TAVRIX_PRINT_KIND=$kind \
        "$here/../../cmake/wine-run" "$exe" --gtest_filter='*OnTheDefaultPrinter*' || { status=1; continue; }
    # The job is done when the queue is empty again.
    for _ in $(seq 1 100); do [ -z "$(lpstat -o 2>/dev/null)" ] && [ -s "$dir/out.ps" ] && break; sleep 0.2; done
    if [ ! -s "$dir/out.ps" ]; then
        echo "FAILED: the $kind print never reached the queue's file"; status=1; continue
    fi
    ps2pdf "$dir/out.ps" "$dir/$kind.pdf" || { echo "FAILED: the $kind job is no readable PostScript"; status=1; continue; }
    text=$(pdftotext -layout "$dir/$kind.pdf" -)
    case $kind in
        summary) want=("Tavrix Pro" "Summary of demo.edf" "Open the notes" "Tea is ready" "Morning round" "notepad.exe") ;;
        detail) want=("Detail of demo.edf" "Idx: 2" "Title: Morning round" "Delay 05 seconds" "? (9)" "Time for tea") ;;
    esac
    for w in "${want[@]}"; do
        grep -qF -- "$w" <<<"$text" || { echo "FAILED: the $kind print lacks \"$w\""; status=1; }
    done
    pdftoppm -png -r 72 -f 1 -l 1 "$dir/$kind.pdf" "$pictures/print_queue_$kind" || status=1
done
exit $status
