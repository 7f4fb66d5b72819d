# shellcheck shell=bash
# Shell helpers for the scripts that start local servers (scripts/demo.sh,
# bench/nginx-load.sh); sourced, not run.

# quovara_wait_port PORT: waits up to 10 s until something accepts connections on
# 127.0.0.1:PORT; fails with a message on standard error when nothing does.
quovara_wait_port() {
  local _
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.1
  done
  echo "Nothing listens on 127.0.0.1:$1" >&2
  return 1
}
