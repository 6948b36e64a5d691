#!/usr/bin/env bash
# A CUPS server of the test run's own, so that printing is tested through a real queue without
# touching the machine's printing system: a cupsd with its configuration, spool, logs and
# socket in one folder (under the build folder), listening only on that socket, with one
# queue backed by cups-pdf.
#
#   scripts/cups-server.sh start DIR   starts it; prints the lines to eval:
#                                      PLAKORA_CUPS_SERVER=DIR/cups.sock PLAKORA_CUPS_QUEUE=...
#   scripts/cups-server.sh stop DIR    stops the server started in DIR (by its recorded pid)
#
# Programs reach it only where CUPS_SERVER names its socket; the tests set that for
# themselves from PLAKORA_CUPS_SERVER. Start fails (exit 1, with the server's log) when cupsd or
# cups-pdf is missing or the server does not come up.
set -euo pipefail

QUEUE=PlakoraCupsPdf

die() {
  echo "cups-server: $*" >&2
  exit 1
}

stop_server() {
  local dir=$1
  [ -f "$dir/cupsd.pid" ] || return 0
  local pid
  pid=$(cat "$dir/cupsd.pid")
  rm -f "$dir/cupsd.pid"
  # Only the process this script started, and only while it is still our cupsd.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null &&
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- "-s $dir/cups-files.conf"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/cups.sock"
  if [ -f "$dir/spool.path" ]; then
    local spool
    spool=$(cat "$dir/spool.path")
    rm -f "$dir/spool.path"
    case "$spool" in /tmp/plakora-cups-spool.*) rm -rf "$spool" ;; esac
  fi
}

start_server() {
  local dir
  dir=$(mkdir -p "$1" && cd "$1" && pwd)
  command -v cupsd >/dev/null || [ -x /usr/sbin/cupsd ] || die "cupsd is not installed"
  # cups-pdf is a backend that only root may run (it writes the PDF as the job's user).
  [ "$(id -u)" = 0 ] || die "the cups-pdf queue needs the server to run as root"
  [ -x /usr/lib/cups/backend/cups-pdf ] || die "printer-driver-cups-pdf is not installed"
  local ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
  [ -f "$ppd" ] || die "the cups-pdf PPD is missing ($ppd)"
  local cupsd=/usr/sbin/cupsd lpadmin=/usr/sbin/lpadmin
  command -v cupsd >/dev/null && cupsd=$(command -v cupsd)
  command -v lpadmin >/dev/null && lpadmin=$(command -v lpadmin)

  # A socket path must fit sockaddr_un (108 bytes with its terminator).
  local sock="$dir/cups.sock"
  [ ${#sock} -lt 100 ] || die "the folder's path is too long for a socket: $sock"

  stop_server "$dir"
  rm -rf "$dir/etc" "$dir/spool" "$dir/cache" "$dir/state" "$dir/log" "$dir/bin"
  mkdir -p "$dir/etc/ppd" "$dir/cache" "$dir/state" "$dir/log"
  chmod 0755 "$dir" "$dir/etc" "$dir/log"
  # cupsd runs its filters as "lp", which must reach the spool through every parent folder;
  # where it cannot (a build folder in a private home), the spool goes to a folder of its own.
  local spool="$dir/spool"
  if [ "$(id -u)" = 0 ] && id lp >/dev/null 2>&1 && ! runuser -u lp -- test -x "$dir" 2>/dev/null
  then
    spool=$(mktemp -d /tmp/plakora-cups-spool.XXXXXX)
    chmod 0755 "$spool"
    echo "$spool" >"$dir/spool.path"
  fi
  mkdir -p "$spool/tmp"
  # Where AppArmor confines /usr/sbin/cupsd to the system's folders, a private copy of the
  # program runs instead (a profile attaches to the program's path).
  if grep -qs '^/usr/sbin/cupsd ' /sys/kernel/security/apparmor/profiles; then
    mkdir -p "$dir/bin"
    cp "$cupsd" "$dir/bin/cupsd"
    cupsd="$dir/bin/cupsd"
  fi

  cat >"$dir/cupsd.conf" <<EOF
# Only the socket, no network, no browsing, no web interface.
Listen $sock
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultShared No
LogLevel warn
MaxLogSize 0
JobRetryLimit 0
PreserveJobHistory No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $spool
TempDir $spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
FileDevice No
Sandboxing Relaxed
EOF
  cp "$dir/cupsd.conf" "$dir/etc/cupsd.conf"
  chmod 0644 "$dir/cupsd.conf" "$dir/cups-files.conf" "$dir/etc/cupsd.conf"

  # In the foreground (-f) so that the pid is the server's own; our configuration only.
  "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
    >"$dir/log/cupsd.out" 2>&1 </dev/null &
  echo $! >"$dir/cupsd.pid"

  export CUPS_SERVER="$sock"
  local up=0
  for _ in $(seq 100); do
    if [ -S "$sock" ] && lpstat -r >/dev/null 2>&1; then
      up=1
      break
    fi
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.1
  done
  if [ $up != 1 ]; then
    cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
    stop_server "$dir"
    die "cupsd did not start"
  fi
  if ! "$lpadmin" -p "$QUEUE" -E -v cups-pdf:/ -P "$ppd" >"$dir/log/lpadmin.out" 2>&1; then
    cat "$dir/log/lpadmin.out" "$dir/log/error_log" >&2 2>/dev/null || true
    stop_server "$dir"
    die "the cups-pdf queue could not be added"
  fi
  echo "PLAKORA_CUPS_SERVER=$sock"
  echo "PLAKORA_CUPS_QUEUE=$QUEUE"
}

case "${1:-}" in
start) start_server "${2:?folder}" ;;
stop) stop_server "$(cd "${2:?folder}" 2>/dev/null && pwd || echo "$2")" ;;
*) die "usage: $0 start|stop DIR" ;;
esac
