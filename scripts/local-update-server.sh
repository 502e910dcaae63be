#!/usr/bin/env bash
# Serves a newer version and an update file from nginx on 127.0.0.1, and points
# build/run/data/update.ini at it, so that a check and an update can be watched
# in tarnwick. Stop with Ctrl-C. Usage: scripts/local-update-server.sh [port]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUN="$ROOT/build/run"
PORT="${1:-8080}"

PATH="$PATH:/usr/sbin:/usr/local/sbin"
command -v nginx >/dev/null || { echo "nginx is missing: apt-get install nginx" >&2; exit 1; }
[ -x "$RUN/tarnwick" ] || { echo "No $RUN/tarnwick yet: run scripts/setup.sh first" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/www" "$WORK/temp" "$WORK/saved"

# The settings and installed version in build/run/data are put back as they were on exit.
SAVED=(update.ini ver.txt)
for f in "${SAVED[@]}"; do
  if [ -e "$RUN/data/$f" ]; then cp -p "$RUN/data/$f" "$WORK/saved/$f"; fi
done
restore() {
  for f in "${SAVED[@]}"; do
    if [ -e "$WORK/saved/$f" ]; then cp -p "$WORK/saved/$f" "$RUN/data/$f"; else rm -f "$RUN/data/$f"; fi
  done
  rm -rf "$WORK"
}
trap restore EXIT

# One above the installed version, and 20 MB of update sent at 2 MB/s so the bar moves.
printf '1\n1\n2\n' > "$WORK/www/maj.txt"
head -c 20M /dev/urandom > "$WORK/www/quorvel-update.zip"

USER_LINE=""
[ "$(id -u)" -eq 0 ] && USER_LINE="user root;"
cat > "$WORK/nginx.conf" <<CONF
$USER_LINE
daemon off;
master_process off;
pid $WORK/nginx.pid;
error_log stderr;
events { worker_connections 64; }
http {
  access_log /dev/stdout;
  default_type application/octet-stream;
  client_body_temp_path $WORK/temp/body;
  proxy_temp_path $WORK/temp/proxy;
  fastcgi_temp_path $WORK/temp/fastcgi;
  uwsgi_temp_path $WORK/temp/uwsgi;
  scgi_temp_path $WORK/temp/scgi;
  server {
    listen 127.0.0.1:$PORT;
    root $WORK/www;
    limit_rate 2m;
  }
}
CONF

cat > "$RUN/data/update.ini" <<INI
[GENERAL]
site_maj=http://127.0.0.1:$PORT/maj.txt
site_up=http://127.0.0.1:$PORT/quorvel-update.zip
INI
printf '1\n1\n1\n' > "$RUN/data/ver.txt"

cat <<MSG
Serving http://127.0.0.1:$PORT/maj.txt (version 1.1.2) and quorvel-update.zip (20 MB).
$RUN/data/update.ini now points there; data/ver.txt holds 1.1.1
(both are put back as they were when this stops).
In another terminal: (cd build/run && ./quorvel), press "Mises à jour", then "Chercher"
(a newer version is announced) and "Installer" (the bar follows the download,
which lands as $RUN/quorvel-update.zip). Ctrl-C here stops the server.
MSG
nginx -p "$WORK" -e stderr -c "$WORK/nginx.conf"
