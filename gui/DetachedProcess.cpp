/*
 * Starts a program that the calling process never waits for, using two forks. The caller first
 * builds the program path, the argument strings and the argv array. It then forks an intermediate
 * process, which forks the program's process and exits at once. The program's process starts a new
 * session, sends its output and errors to /dev/null and execs. The caller reaps only the
 * intermediate, so the program is not its child, and the intermediate's exit status decides the
 * result.
 */
#include "gui/DetachedProcess.h"

#if JUCE_LINUX || JUCE_BSD

 #include <cerrno>
 #include <fcntl.h>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>

// Passed to execve, so the program gets this process's environment.
extern char** environ;

namespace DetachedProcess
{
namespace
{
std::string findProgram (const juce::String& name)
{
    // A name containing a slash is used as it is, even when it is relative.
    if (name.containsChar ('/'))
        return name.toStdString();

    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        // Relative PATH entries are skipped, so only absolute folders are searched.
        const auto path = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile (name).getFullPathName()
                                                             : juce::String();
        // The first executable match in PATH order wins.
        if (path.isNotEmpty() && ::access (path.toRawUTF8(), X_OK) == 0)
            return path.toStdString();
    }
    return {};
}
} // namespace

bool start (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;

    // Everything the children use is made here: between fork and exec only async-signal-safe calls are made.
    const auto program = findProgram (arguments[0]);
    // Fails before any fork when nothing was found.
    if (program.empty())
        return false;
    // strings owns the text that argv points into, so it must outlive the exec; argv ends with a
    // null pointer as execve expects.
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back (s.data());
    argv.push_back (nullptr);

    // Opened before forking so that the child makes no allocating call. O_CLOEXEC keeps this
    // descriptor out of the program; the dup2 copies are not marked close-on-exec. If open fails,
    // output is not redirected.
    const int nullDevice = ::open ("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t intermediate = ::fork();
    if (intermediate == 0)
    {
        const pid_t detached = ::fork();
        // The intermediate exits 0 once this fork succeeds and 1 if it fails, whatever later
        // happens to the exec.
        if (detached == 0)
        {
            ::setsid();
            if (nullDevice >= 0)
            {
                ::dup2 (nullDevice, STDOUT_FILENO);
                ::dup2 (nullDevice, STDERR_FILENO);
            }
            ::execve (program.c_str(), argv.data(), environ);
            ::_exit (127);
        }
        ::_exit (detached > 0 ? 0 : 1);
    }
    // The caller's copy is closed on both the success and the failure path.
    if (nullDevice >= 0)
        ::close (nullDevice);
    if (intermediate < 0)
        return false;

    // waitpid is retried when a signal interrupts it. Success means the intermediate exited with
    // 0; an exec failure inside the program's process, which exits 127, is not seen here.
    int status = 0;
    pid_t reaped;
    do
        reaped = ::waitpid (intermediate, &status, 0);
    while (reaped < 0 && errno == EINTR);
    // A host that ignores SIGCHLD has the system reap it: there is no status then.
    return reaped < 0 || (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}
} // namespace DetachedProcess

#endif
