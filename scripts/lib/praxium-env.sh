# Sourced, not run: the one way the program is started against the sample installation and the
# simulated interface unit. scripts/run.sh and the end-to-end tests (tests/e2e) both use it, so a
# test starts the program exactly as a new user does.
#
#   praxium_env_start BUILD REGISTRY_DIR CONFIG_FILE
#     Starts the simulated unit (BUILD/tests/peer/praxium-peer) on 127.0.0.1, waits until it
#     listens (at most 10 s), seeds REGISTRY_DIR and exports PRAXIUM_REGISTRY_DIR. Sets
#     PRAXIUM_PROGRAM (the program's path), PRAXIUM_PEER_PID and PRAXIUM_PEER_PORT (both empty
#     without the unit). The unit's output goes to praxium-peer.log beside REGISTRY_DIR.
#     While another start holds REGISTRY_DIR (its program or its unit still runs), this start
#     leaves that one's unit and settings alone: it starts no unit, seeds nothing, exports
#     PRAXIUM_REGISTRY_DIR and sets PRAXIUM_PROGRAM, and PRAXIUM_ENV_SHARED=1 says so (the
#     program then hands over to the one that runs and ends). REGISTRY_DIR.lock is the lock.
#   praxium_env_stop
#     Stops the unit (at most 5 s, then it is killed) and lets the registry folder go. Safe to
#     call more than once.
#
# Seeding sets two things each start and nothing else, so the learner's own settings in that
# folder survive: "ConfigFile" in the machine hive naming CONFIG_FILE, and the device-server
# entry of the unit in the user hive (tests/peer/README.md). Without the unit the entry is
# disabled, and the program looks for a unit on USB and finds none.
#
# Environment read:
#   PRAXIUM_PEER=0         do not start the unit
#   PRAXIUM_PEER_PORT=N    the unit's port (default: any free one)
#   PRAXIUM_PEER_ARGS=...  options of praxium-peer (default "--bench sample", the sample
#                          course's board; "" for the unit's bare defaults)

PRAXIUM_PEER_PID=""
PRAXIUM_PEER_PORT=""
PRAXIUM_PROGRAM=""
PRAXIUM_ENV_SHARED=0
PRAXIUM__LOCK_FD=""

praxium__abs() { (cd "$1" && pwd); }

# Starts the unit; on success sets PRAXIUM_PEER_PID and PRAXIUM_PEER_PORT.
praxium_start_peer() {
  local build=$1 log=$2 peer="$1/tests/peer/praxium-peer"
  if [ ! -x "$peer" ]; then
    echo "praxium-env: $peer is missing (build the target praxium-peer)" >&2
    return 1
  fi
  local extra=()
  # the sample course's board unless told otherwise ("" for the unit's bare defaults)
  read -r -a extra <<<"${PRAXIUM_PEER_ARGS---bench sample}"
  # the unit does not keep the registry folder's lock: only the start and its program do
  if [ -n "$PRAXIUM__LOCK_FD" ]; then
    "$peer" --port "${PRAXIUM_PEER_PORT:-0}" "${extra[@]}" >"$log" 2>&1 </dev/null {PRAXIUM__LOCK_FD}>&- &
  else
    "$peer" --port "${PRAXIUM_PEER_PORT:-0}" "${extra[@]}" >"$log" 2>&1 </dev/null &
  fi
  local pid=$! port="" i
  # it prints its port on the first line once it listens
  for ((i = 0; i < 100; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    port=$(head -n 1 "$log" 2>/dev/null | grep -E '^[0-9]+$' || true)
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    echo "praxium-env: the simulated interface unit did not start (see $log)" >&2
    return 1
  fi
  PRAXIUM_PEER_PID=$pid
  PRAXIUM_PEER_PORT=$port
}

# Writes the two seeded settings into the hives of REGISTRY_DIR (PRAXIUM_REGISTRY_DIR).
praxium_seed_registry() {
  local build=$1 config=$2 regset="$1/tools/praxium-regset"
  if [ ! -x "$regset" ]; then
    echo "praxium-env: $regset is missing (build the target praxium-regset)" >&2
    return 1
  fi
  "$regset" HKLM 'Software\VARONEX\Pr@xium\Settings' "ConfigFile=sz:$config" || return 1
  local device='Software\VARONEX\Nodexa\Devices\MK5100-A0'
  if [ -n "$PRAXIUM_PEER_PORT" ]; then
    "$regset" HKCU "$device" Enabled=dword:1 Address=sz:127.0.0.1 "Port=dword:$PRAXIUM_PEER_PORT" \
      Product=dword:0 UserMode=dword:0 "Name=sz:Simulated unit" || return 1
  else
    "$regset" HKCU "$device" Enabled=dword:0 || return 1
  fi
}

praxium_env_start() {
  local build reg config
  build=$(praxium__abs "$1") || return 1
  mkdir -p "$2" || return 1
  reg=$(praxium__abs "$2") || return 1
  config=$(praxium__abs "$(dirname "$3")")/$(basename "$3") || return 1
  if [ ! -f "$config" ]; then
    echo "praxium-env: $config is missing (build the target praxium_sample)" >&2
    return 1
  fi
  PRAXIUM_PROGRAM=$build/bin/praxium
  export PRAXIUM_REGISTRY_DIR=$reg
  PRAXIUM_PEER_PID=""
  PRAXIUM_PEER_PORT=""
  PRAXIUM_ENV_SHARED=0
  # one start at a time owns the folder; the lock goes with the last process that holds it
  if [ -z "$PRAXIUM__LOCK_FD" ] && command -v flock >/dev/null; then
    exec {PRAXIUM__LOCK_FD}>"$reg.lock" || return 1
    if ! flock -n "$PRAXIUM__LOCK_FD"; then
      exec {PRAXIUM__LOCK_FD}>&-
      PRAXIUM__LOCK_FD=""
      PRAXIUM_ENV_SHARED=1
      echo "praxium-env: another start runs on $reg; its unit and settings stay as they are" >&2
      return 0
    fi
  fi
  if [ "${PRAXIUM_PEER:-1}" != 0 ]; then
    # a unit that does not start leaves the program without one, which it copes with
    praxium_start_peer "$build" "$(dirname "$reg")/praxium-peer.log" ||
      echo "praxium-env: starting the program without the interface unit" >&2
  fi
  if ! praxium_seed_registry "$build" "$config"; then
    praxium_env_stop
    return 1
  fi
}

praxium_env_stop() {
  local pid=${PRAXIUM_PEER_PID:-} i
  PRAXIUM_PEER_PID=""
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  if [ -n "$PRAXIUM__LOCK_FD" ]; then
    exec {PRAXIUM__LOCK_FD}>&-
    PRAXIUM__LOCK_FD=""
  fi
  return 0
}
