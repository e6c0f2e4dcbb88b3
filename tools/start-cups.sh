#!/usr/bin/env bash
# Starts a CUPS scheduler with a PDF queue "PDF" as the default printer, for the printing
# integration test. Nothing starts services on this machine kind, so this does. Run as root.
set -euo pipefail

# `lpstat -r` exits 0 whether or not the scheduler runs: read what it says.
scheduler_running() {
  lpstat -r 2>/dev/null | grep -qx 'scheduler is running'
}

if ! scheduler_running; then
  cupsd
  for _ in $(seq 1 100); do
    scheduler_running && break
    sleep 0.2
  done
fi
if ! scheduler_running; then
  echo "start-cups.sh: the CUPS scheduler did not start" >&2
  tail -n 20 /var/log/cups/error_log >&2 2>/dev/null || true
  exit 1
fi
if ! lpstat -p PDF >/dev/null 2>&1; then
  lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
fi
lpadmin -d PDF
lpstat -r -d
