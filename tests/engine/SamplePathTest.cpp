/*
 * Checks resolveSamplePathWith against a table of stored sample paths, instrument file paths and
 * output separators. A relative stored path joins the instrument's directory, and ".." climbs but
 * stops at the root or drive. Drive-letter and rooted stored paths are kept, with their separators
 * converted. An empty path stays empty. An instrument path of "x.zqx" or "./x.zqx" leaves the
 * result relative.
 */
#include <gtest/gtest.h>

#include "engine/SamplePath.h"

// The resolution rules with Windows separators (instrument files are written there) and with this platform's.
TEST (SamplePath, ResolvesStoredPathsInBothForms)
{
    // Example: "..\\..\\..\\..\\a.wav" against C:\lib\inst climbs four times from a two-level
    // directory and ends at "C:\a.wav". With '/' as separator, a backslash is read as a separator
    // in stored paths but kept as part of a name in the instrument path.
    struct Case { const char* stored; const char* instrument; char separator; const char* expected; };
    const Case cases[] = {
        { "..\\..\\smp\\a.wav", "C:\\lib\\inst\\x.zqx", '\\', "C:\\smp\\a.wav" },
        { "smp/a.wav", "C:\\lib\\inst\\x.zqx", '\\', "C:\\lib\\inst\\smp\\a.wav" },
        { "D:\\a.wav", "C:\\lib\\inst\\x.zqx", '\\', "D:\\a.wav" },
        { "\\a.wav", "C:\\lib\\inst\\x.zqx", '\\', "\\a.wav" },
        { "..\\..\\..\\..\\a.wav", "C:\\lib\\inst\\x.zqx", '\\', "C:\\a.wav" },
        { "smp\\..\\b\\a.wav", "C:\\lib\\inst\\x.zqx", '\\', "C:\\lib\\b\\a.wav" },
        { "smp\\a.wav", ".\\x.zqx", '\\', "smp\\a.wav" },
        { "", "C:\\lib\\inst\\x.zqx", '\\', "" },
        { "smp\\a.wav", "C:/lib/inst/x.zqx", '\\', "C:\\lib\\inst\\smp\\a.wav" },   // "/" in the instrument path
        { "..\\a.wav", "C:\\lib/inst\\x.zqx", '\\', "C:\\lib\\a.wav" },
        { "smp\\a.wav", "./x.zqx", '\\', "smp\\a.wav" },

        // Stored Windows paths resolved against a POSIX instrument path.
        { "..\\..\\smp\\a.wav", "/lib/inst/x.zqx", '/', "/smp/a.wav" },
        { "smp\\a.wav", "/lib/inst/x.zqx", '/', "/lib/inst/smp/a.wav" },
        { "smp/a.wav", "/lib/inst/x.zqx", '/', "/lib/inst/smp/a.wav" },
        { "..\\Shared Samples\\a.wav", "/home/u/Instruments/x.zqx", '/', "/home/u/Shared Samples/a.wav" },
        { "..\\..\\..\\..\\a.wav", "/lib/inst/x.zqx", '/', "/a.wav" },
        { "D:\\a.wav", "/lib/inst/x.zqx", '/', "D:/a.wav" },
        { "\\a.wav", "/lib/inst/x.zqx", '/', "/a.wav" },
        { "/abs/a.wav", "/lib/inst/x.zqx", '/', "/abs/a.wav" },
        { "smp\\a.wav", "x.zqx", '/', "smp/a.wav" },
        { "smp\\a.wav", "./x.zqx", '/', "smp/a.wav" },
        { "smp\\a.wav", "/lib/in\\st/x.zqx", '/', "/lib/in\\st/smp/a.wav" },   // "\\" is part of a POSIX name
    };
    for (const auto& c : cases)
        EXPECT_EQ (resolveSamplePathWith (c.stored, c.instrument, c.separator), c.expected)
            << c.stored << " in " << c.instrument;
}
