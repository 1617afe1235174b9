#!/usr/bin/env bash
# ostrel-mpi across "hosts" on this machine: network namespaces on a bridge,
# each with a private address of its own, and Open MPI over TCP between them,
# started without sshd (the launcher enters a host's namespace instead of
# logging in). Runs `ostrel` alone and then the job on every host, and checks
# that the job wrote the same .sol, byte for byte; prints the wall times.
# Everything it made is taken down when it ends, however it ends.
#
#   scripts/mpi_hosts.sh OSTREL OSTREL_MPI MPIRUN STUB [key=value...]
#
# STUB names a .nl file (without .nl); HOSTS (default 3, 2 to 3) and
# RANKS_PER_HOST (default 2) shape the job. Exit status: 0 the same .sol; 1 a
# difference or a failure; 77 the machine cannot make the hosts (not root, no
# `ip`, no CAP_NET_ADMIN or CAP_SYS_ADMIN, no UTS namespaces), with the reason
# on standard error.
set -euo pipefail

if [ $# -lt 4 ]; then
  echo "usage: $0 OSTREL OSTREL_MPI MPIRUN STUB [key=value...]" >&2
  exit 1
fi
ostrel=$1 ostrel_mpi=$2 mpirun=$3 stub=$4
shift 4
hosts=${HOSTS:-3}
ranks_per_host=${RANKS_PER_HOST:-2}

cannot() {
  echo "cannot make hosts here: $*" >&2
  exit 77
}

[ "$(id -u)" = 0 ] || cannot "not root"
command -v ip >/dev/null || cannot "no ip command (iproute2)"
[ -f "$stub.nl" ] || { echo "no $stub.nl" >&2; exit 1; }

# Names and addresses of this run's own: another run beside it uses others.
tag=ost$$
subnet=10.$(($$ % 200 + 20)).$(($$ / 200 % 250 + 1))
switch=${tag}sw
work=$(mktemp -d)
host_namespaces=()

take_down() {
  local ns
  for ns in "${host_namespaces[@]}" "$switch"; do
    # What still runs in a host is this run's own job.
    ip netns pids "$ns" 2>/dev/null | xargs -r kill -9 2>/dev/null || true
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap take_down EXIT
trap 'exit 1' INT TERM HUP  # through take_down too

ip netns add "$switch" 2>/dev/null || cannot "ip netns add failed (no CAP_NET_ADMIN or CAP_SYS_ADMIN?)"
ip netns exec "$switch" true 2>/dev/null || cannot "ip netns exec failed (no CAP_SYS_ADMIN?)"
unshare --uts true 2>/dev/null || cannot "unshare --uts failed (no UTS namespaces)"
ip -n "$switch" link add br0 type bridge || cannot "no bridge support"
ip -n "$switch" link set br0 up
host_list=""
for h in $(seq 1 "$hosts"); do
  ns=${tag}h$h
  ip netns add "$ns"
  host_namespaces+=("$ns")
  ip link add eth0 netns "$ns" type veth peer name "port$h" netns "$switch" || cannot "no veth support"
  ip -n "$switch" link set "port$h" master br0 up
  ip -n "$ns" addr add "$subnet.$h/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
  echo "$subnet.$h $ns" >>"$work/namespaces"
  host_list+="${host_list:+,}$subnet.$h:$ranks_per_host"
done

# mpirun's "remote shell": `launcher HOST COMMAND...` runs the command in the
# host's namespace, as ssh would run it on the host. Each host has a name of
# its own too: Open MPI tells its daemons apart by their host names.
cat >"$work/launcher" <<EOF
#!/usr/bin/env bash
ns=\$(awk -v host="\$1" '\$1 == host { print \$2 }' "$work/namespaces")
[ -n "\$ns" ] || { echo "launcher: unknown host \$1" >&2; exit 255; }
shift
exec ip netns exec "\$ns" unshare --uts sh -c "hostname \$ns && \$*"
EOF
chmod +x "$work/launcher"

mkdir "$work/alone" "$work/job"
cp "$stub.nl" "$work/alone/run.nl"
cp "$stub.nl" "$work/job/run.nl"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
seconds_since() { awk -v ms=$(($(now_ms) - $1)) 'BEGIN { printf "%.2f", ms / 1000 }'; }

start=$(now_ms)
(cd "$work/alone" && "$ostrel" run -AMPL "$@" >"$work/alone.out")
alone_seconds=$(seconds_since "$start")

export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_plm_rsh_agent="$work/launcher"
export OMPI_MCA_plm_rsh_no_tree_spawn=1
export OMPI_MCA_pml=ob1 OMPI_MCA_btl=self,tcp
export OMPI_MCA_btl_tcp_if_include="$subnet.0/24" OMPI_MCA_oob_tcp_if_include="$subnet.0/24"
# mpirun on host 1, with a rank on each of the host's slots.
on_every_host() {
  "$work/launcher" "$subnet.1" timeout 120 "$mpirun" -q --bind-to none --host "$host_list" \
    -n $((hosts * ranks_per_host)) "$@"
}
start=$(now_ms)
status=0
(cd "$work/job" && on_every_host "$ostrel_mpi" run -AMPL "$@" >"$work/job.out") || status=$?
job_seconds=$(seconds_since "$start")

# Where each rank ran: the address of its host, as many times as the host has ranks.
where_ranks_ran=$(on_every_host ip -o -4 addr show eth0 | awk '{ print $4 }' | sort | uniq -c |
  awk '{ print $1 "x" $2 }' | tr '\n' ' ')
expected=""
for h in $(seq 1 "$hosts"); do expected+="${ranks_per_host}x$subnet.$h/24 "; done

echo "ostrel alone: $alone_seconds s; $hosts hosts x $ranks_per_host ranks over TCP: $job_seconds s"
if [ "$status" != 0 ]; then
  echo "the job ended with status $status" >&2
  exit 1
fi
if ! cmp -s "$work/alone/run.sol" "$work/job/run.sol"; then
  echo "the job's .sol differs from that of ostrel alone" >&2
  diff "$work/alone.out" "$work/job.out" >&2 || true
  exit 1
fi
if [ "$where_ranks_ran" != "$expected" ]; then
  echo "the ranks ran at $where_ranks_ran, not at $expected" >&2
  exit 1
fi
echo "same .sol; ranks at $where_ranks_ran"
