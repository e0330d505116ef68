#!/usr/bin/env bash
# Generates de_DE.UTF-8 for the writer's locale test. When that is not
# possible here (no rights, no locales package) the test reports a skip.
set -uo pipefail

if locale -a 2>/dev/null | grep -qiE '^de_DE\.utf-?8$'; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  if sudo -n true 2>/dev/null; then sudo="sudo -n"; else
    echo "locale: cannot generate de_DE.UTF-8 without root; the locale test will skip" >&2
    exit 0
  fi
fi
if [ ! -f /etc/locale.gen ] || ! command -v locale-gen >/dev/null; then
  echo "locale: locale-gen not available; the locale test will skip" >&2
  exit 0
fi
if ! grep -qE '^de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
  if grep -qE '^# *de_DE\.UTF-8 UTF-8' /etc/locale.gen; then
    $sudo sed -i -E 's/^# *(de_DE\.UTF-8 UTF-8)/\1/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  fi
fi
$sudo locale-gen || echo "locale: locale-gen failed; the locale test will skip" >&2
exit 0
