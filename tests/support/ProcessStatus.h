#pragma once

#include <cstdint>
#include <vector>

// What this process holds now, read from /proc (Linux; elsewhere every figure is 0): for tests and benchmarks that
// measure the module's memory and threads from inside its host.
namespace ProcessStatus
{
// Resident memory now, and its peak since the process started or since resetPeak.
double residentMiB();
double peakResidentMiB();
void resetPeak();

// The address space the process uses now, in bytes.
std::uint64_t addressSpaceBytes();

// Threads alive now whose name is name: their system ids, and how many there are.
std::vector<int> threadIdsNamed (const char* name);
int threadsNamed (const char* name);
} // namespace ProcessStatus
