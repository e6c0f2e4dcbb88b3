#!/usr/bin/env bash
# Starts a CUPS scheduler with a PDF queue "PDF" as the default printer, for the printing
# integration test. Nothing starts services on this machine kind, so this does. Run as root.
set -euo pipefail

if ! lpstat -r >/dev/null 2>&1; then
  cupsd
  for _ in $(seq 1 50); do
    lpstat -r >/dev/null 2>&1 && break
    sleep 0.2
  done
fi
lpstat -r
if ! lpstat -p PDF >/dev/null 2>&1; then
  lpadmin -p PDF -E -v cups-pdf:/ -m lsb/usr/cups-pdf/CUPS-PDF_opt.ppd
fi
lpadmin -d PDF
