# Sourced by the commands: the number of build and test jobs, from WQ_JOBS
# (default: the number of processors).
jobs=${WQ_JOBS:-$(nproc)}
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "WQ_JOBS must be a positive whole number (is '$jobs')" >&2
  exit 2
fi
