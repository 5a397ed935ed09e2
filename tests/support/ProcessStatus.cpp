/*
 * Reads memory and thread figures for the current process from files under /proc on Linux; on
 * other systems each function returns 0 or an empty list. A file that cannot be opened or parsed
 * also gives 0 or an empty list rather than an error.
 */
#include "tests/support/ProcessStatus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
 #include <dirent.h>
 #include <unistd.h>
#endif

namespace ProcessStatus
{
#if defined(__linux__)
namespace
{
// A "Name:   value kB" line of /proc/self/status, in MiB.
double statusMiB (const char* field)
{
    // Each line is matched on the field name followed at once by a colon, so "VmRSS" does not
    // match a longer name with the same start. The kB figure is divided by 1024: "VmRSS:  20480
    // kB" gives 20.0. A missing field gives 0.
    std::FILE* file = std::fopen ("/proc/self/status", "r");
    if (file == nullptr)
        return 0.0;
    char line[256];
    double value = 0.0;
    const auto length = std::strlen (field);
    while (std::fgets (line, sizeof (line), file) != nullptr)
        if (std::strncmp (line, field, length) == 0 && line[length] == ':')
            value = std::strtod (line + length + 1, nullptr) / 1024.0;
    std::fclose (file);
    return value;
}
} // namespace

double residentMiB() { return statusMiB ("VmRSS"); }
double peakResidentMiB() { return statusMiB ("VmHWM"); }

void resetPeak()
{
    // Written in place: the peak becomes what is resident now.
    if (std::FILE* file = std::fopen ("/proc/self/clear_refs", "w"))
    {
        // If clear_refs cannot be opened, nothing happens and the old peak stays.
        std::fputs ("5", file);
        std::fclose (file);
    }
}

std::uint64_t addressSpaceBytes()
{
    unsigned long long pages = 0;
    if (std::FILE* file = std::fopen ("/proc/self/statm", "r"))
    {
        // The first figure in statm is the total program size in pages; multiplying it by the page
        // size gives bytes.
        if (std::fscanf (file, "%llu", &pages) != 1)
            pages = 0;
        std::fclose (file);
    }
    return static_cast<std::uint64_t> (pages) * static_cast<std::uint64_t> (sysconf (_SC_PAGESIZE));
}

std::vector<int> threadIdsNamed (const char* name)
{
    std::vector<int> ids;
    DIR* tasks = opendir ("/proc/self/task");
    if (tasks == nullptr)
        return ids;
    while (const auto* entry = readdir (tasks))
    {
        // Skips the "." and ".." entries.
        if (entry->d_name[0] == '.')
            continue;
        // comm starts empty, so a thread whose name cannot be read matches only an empty name.
        char path[300], comm[64] = {};
        std::snprintf (path, sizeof (path), "/proc/self/task/%s/comm", entry->d_name);
        if (std::FILE* file = std::fopen (path, "r"))
        {
            if (std::fgets (comm, sizeof (comm), file) != nullptr)
                comm[std::strcspn (comm, "\n")] = '\0';
            std::fclose (file);
        }
        if (std::strcmp (comm, name) == 0)
            ids.push_back (std::atoi (entry->d_name));
    }
    closedir (tasks);
    return ids;
}

int threadsNamed (const char* name)
{
    return static_cast<int> (threadIdsNamed (name).size());
}
#else
double residentMiB() { return 0.0; }
double peakResidentMiB() { return 0.0; }
void resetPeak() {}
std::uint64_t addressSpaceBytes() { return 0; }
std::vector<int> threadIdsNamed (const char*) { return {}; }
int threadsNamed (const char*) { return 0; }
#endif
} // namespace ProcessStatus
