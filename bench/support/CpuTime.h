// Processor times for benchmarks that compare our code with a tool run as a
// child process: ours is the whole process's (worker threads included), the
// tool's is that of the children waited for, so that a busy machine does not
// tilt the ratio.
#pragma once

#include <sys/resource.h>
#include <time.h>

inline double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto s = [](const timeval& v) { return double(v.tv_sec) + double(v.tv_usec) * 1e-6; };
  return s(u.ru_utime) + s(u.ru_stime);
}
