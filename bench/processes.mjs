// What the benchmarks read of a process tree from /proc: its processes, their memory, and the
// time the web processes' main threads have run.
import fs from "node:fs";

/** `pid` and every process below it. */
export function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    const file = `/proc/${all[i]}/task/${all[i]}/children`;
    if (!fs.existsSync(file)) continue;
    for (const child of fs.readFileSync(file, "utf8").trim().split(/\s+/).filter(Boolean)) all.push(Number(child));
  }
  return all;
}

function read(file) {
  try {
    return fs.readFileSync(file, "utf8");
  } catch {
    return null; // the process ended meanwhile
  }
}

/** The proportional set size of `pid` and its descendants, in KiB. */
export function pssKiB(pid) {
  let total = 0;
  for (const id of descendants(pid)) total += Number(/^Pss:\s+(\d+) kB/m.exec(read(`/proc/${id}/smaps_rollup`) ?? "")?.[1] ?? 0);
  return total;
}

/** The web processes below `pid`. */
export function webProcesses(pid) {
  return descendants(pid).filter((id) => read(`/proc/${id}/comm`)?.startsWith("WebKitWebProces"));
}

const NS_PER_CLOCK_TICK = 1e9 / 100; // Linux's USER_HZ

/**
 * Nanoseconds on a CPU so far: of the web processes' main threads, and of all their threads.
 * The whole process's count is its user and system time, which keeps the time of threads that
 * have ended (a sum over the living threads would shrink when a painting thread ends).
 */
export function webProcessCpu(pid) {
  let main = 0;
  let all = 0;
  for (const id of webProcesses(pid)) {
    main += Number(read(`/proc/${id}/task/${id}/schedstat`)?.split(" ")[0] ?? 0);
    // Fields after the command's closing parenthesis: utime and stime are the 12th and 13th.
    const fields = (read(`/proc/${id}/stat`) ?? "").split(") ")[1]?.split(" ") ?? [];
    all += (Number(fields[11] ?? 0) + Number(fields[12] ?? 0)) * NS_PER_CLOCK_TICK;
  }
  return { main, all };
}
