#pragma once

// What this process holds now, read from /proc (Linux; elsewhere every figure is 0): for tests and benchmarks that
// measure the module's memory and threads from inside its host.
namespace ProcessStatus
{
// Resident memory now, and its peak since the process started or since resetPeak.
double residentMiB();
double peakResidentMiB();
void resetPeak();

// Threads alive now whose name is name.
int threadsNamed (const char* name);
} // namespace ProcessStatus
