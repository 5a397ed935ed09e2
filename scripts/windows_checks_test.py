#!/usr/bin/env python3
"""The checks of scripts/windows_checks.py on small modules built here with MinGW and on GoogleTest reports: each
check passes what it should and fails what it claims to catch."""
import contextlib
import io
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import windows_checks  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
COMPANY, PRODUCT, VERSION = "Tansysoft", "Tansy Sampler Player", "2.10.1"
GCC, WINDRES, DLLTOOL = "x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-windres", "x86_64-w64-mingw32-dlltool"


class Fixtures:
    """DLLs compiled into a temporary folder."""

    def __init__(self):
        self.folder = tempfile.TemporaryDirectory(prefix="tansy-windows-checks-")

    def close(self):
        self.folder.cleanup()

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def write(self, name, text):
        with open(self.path(name), "w", encoding="utf-8") as f:
            f.write(text)
        return self.path(name)

    def dll(self, name, source, *inputs):
        self.write(f"{name}.c", source)
        output = self.path(f"{name}.dll")
        subprocess.run([GCC, "-shared", "-O1", "-o", output, self.path(f"{name}.c"), *inputs], check=True)
        return output

    def versioned_dll(self, name, resource_text):
        self.write(f"{name}.rc", resource_text)
        subprocess.run([WINDRES, "-i", self.path(f"{name}.rc"), "-o", self.path(f"{name}.res.o")], check=True)
        return self.dll(name, PLAIN_SOURCE, self.path(f"{name}.res.o"))


def check(*arguments):
    """The exit status of one check, its messages kept out of the test's output."""
    with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()):
        return windows_checks.main(list(arguments))


PLAIN_SOURCE = "#include <windows.h>\n__declspec(dllexport) unsigned f(void) { return GetTickCount(); }\n"


def project_version_resource(version=VERSION):
    """The plug-in's resource script as CMake fills it in."""
    with open(os.path.join(ROOT, "plugin", "VersionInfo.rc.in"), encoding="utf-8") as f:
        text = f.read()
    major, minor, patch = version.split(".")
    values = {"PROJECT_VERSION": version, "PROJECT_VERSION_MAJOR": major, "PROJECT_VERSION_MINOR": minor,
              "PROJECT_VERSION_PATCH": patch}
    return re.sub(r"@(\w+)@", lambda m: values[m.group(1)], text)


class Imports(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixtures = Fixtures()
        cls.plain = cls.fixtures.dll("plain", PLAIN_SOURCE)
        # zlib1.dll through Debian's import library, as a module linking zlib dynamically would.
        cls.zlib = cls.fixtures.dll("zlib", "#include <zlib.h>\n"
                                    "__declspec(dllexport) const char* f(void) { return zlibVersion(); }\n",
                                    "-l:libz.dll.a")
        # A DLL of the project's own beside the module is not Windows' either.
        cls.fixtures.write("own.def", "LIBRARY TansyHelper.dll\nEXPORTS\nhelperValue\n")
        subprocess.run([DLLTOOL, "--input-def", cls.fixtures.path("own.def"), "--dllname", "TansyHelper.dll",
                        "--output-lib", cls.fixtures.path("libown.a")], check=True)
        cls.own = cls.fixtures.dll("own", "int helperValue(void);\n"
                                   "__declspec(dllexport) int f(void) { return helperValue(); }\n",
                                   cls.fixtures.path("libown.a"))

    def test_reads_the_names_objdump_reads(self):
        listing = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", self.zlib], check=True,
                                 capture_output=True, text=True).stdout
        expected = re.findall(r"DLL Name: (\S+)", listing)
        self.assertIn("zlib1.dll", expected)
        self.assertEqual(sorted(windows_checks.imported_dlls(windows_checks.PeImage(self.zlib))), sorted(expected))

    def test_windows_own_dlls_pass_and_any_other_fails(self):
        for module, verdict in ((self.plain, 0), (self.zlib, 1), (self.own, 1)):
            with self.subTest(module=os.path.basename(module)):
                self.assertEqual(check("imports", module), verdict)

    def test_a_file_that_is_no_module_fails(self):
        text = self.fixtures.write("text.dll", "not a module")
        self.assertEqual(check("imports", text), 2)
        self.assertEqual(check("imports", self.fixtures.path("missing.dll")), 2)
        with open(self.plain, "rb") as f:
            truncated = self.fixtures.path("truncated.dll")
            with open(truncated, "wb") as out:
                out.write(f.read()[:600])
        self.assertNotEqual(check("imports", truncated), 0)


class Version(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.fixtures = Fixtures()

    @classmethod
    def tearDownClass(cls):
        cls.fixtures.close()

    def verdict(self, name, resource_text):
        module = self.fixtures.versioned_dll(name, resource_text)
        return check("version", module, COMPANY, PRODUCT, VERSION)

    def test_the_plug_ins_resource_passes(self):
        self.assertEqual(self.verdict("right", project_version_resource()), 0)

    def test_wrong_or_missing_strings_fail(self):
        right = project_version_resource()
        cases = {
            "company": right.replace('"Tansysoft\\0"', '"Tansysoft Ltd\\0"'),
            "product": right.replace('"ProductName", "Tansy Sampler Player\\0"', '"ProductName", "Tansy Player\\0"'),
            "string_version": right.replace('"ProductVersion", "2.10.1\\0"', '"ProductVersion", "2.10.0\\0"'),
            "fixed_version": right.replace("FILEVERSION 2,10,1,0", "FILEVERSION 2,9,1,0"),
            "no_company": re.sub(r'.*"CompanyName".*\n', "", right),
            "other_project_version": project_version_resource("2.11.0"),
        }
        for name, text in cases.items():
            with self.subTest(case=name):
                self.assertNotEqual(text, right)
                self.assertEqual(self.verdict(name, text), 1)

    def test_a_module_without_version_resource_fails(self):
        module = self.fixtures.dll("unversioned", PLAIN_SOURCE)
        self.assertEqual(check("version", module, COMPANY, PRODUCT, VERSION), 1)


def report(cases, failures=0, disabled=0, errors=0, tests=None):
    """A GoogleTest XML report with the given <testcase> elements."""
    tests = len(cases) if tests is None else tests
    return (f'<?xml version="1.0" encoding="UTF-8"?>\n<testsuites tests="{tests}" failures="{failures}" '
            f'disabled="{disabled}" errors="{errors}" time="0.1" name="AllTests">\n'
            f'  <testsuite name="Suite" tests="{tests}" failures="{failures}" disabled="{disabled}" errors="{errors}">\n'
            + "".join(f"    {case}\n" for case in cases) + "  </testsuite>\n</testsuites>\n")


PASSED = '<testcase name="A" status="run" result="completed" time="0" classname="Suite" />'
PASSED_B = PASSED.replace('"A"', '"B"')
FAILED = ('<testcase name="B" status="run" result="completed" time="0" classname="Suite">'
          '<failure message="x" type="">x</failure></testcase>')
SKIPPED = '<testcase name="B" status="run" result="skipped" time="0" classname="Suite"><skipped message="" /></testcase>'
DISABLED = '<testcase name="DISABLED_B" status="notrun" result="suppressed" time="0" classname="Suite" />'


class Results(unittest.TestCase):
    def test_reports(self):
        cases = {
            "all passed": (report([PASSED, PASSED_B]), 0),
            "a failure": (report([PASSED, FAILED], failures=1), 1),
            "a failure the totals miss": (report([PASSED, FAILED]), 1),
            "a skipped test": (report([PASSED, SKIPPED]), 1),
            "a disabled test": (report([PASSED, DISABLED], disabled=1), 1),
            "no test": (report([]), 1),
            "fewer listed than counted": (report([PASSED], tests=2), 1),
            "cut off": (report([PASSED])[:150], 1),
            "not a report": ("<html/>", 1),
        }
        fixtures = Fixtures()
        self.addCleanup(fixtures.close)
        for name, (text, verdict) in cases.items():
            with self.subTest(case=name):
                path = fixtures.write("report.xml", text)
                self.assertEqual(check("results", path), verdict)

    def test_a_missing_report_fails_and_one_bad_report_fails_them_all(self):
        fixtures = Fixtures()
        self.addCleanup(fixtures.close)
        good = fixtures.write("good.xml", report([PASSED]))
        self.assertEqual(check("results", good, fixtures.path("missing.xml")), 1)
        self.assertEqual(check("results", good), 0)


if __name__ == "__main__":
    unittest.main()
