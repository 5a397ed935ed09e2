#!/usr/bin/env python3
"""Checks of the Windows build that read the files themselves.

  imports MODULE                     every DLL in the module's import table is one of Windows' own
  version MODULE COMPANY PRODUCT VERSION
                                     the module's version resource names this company, product and version
  results XML...                     each GoogleTest XML report says that every test ran and passed

Each prints what it found and exits with 1 when the check fails, 2 when a file cannot be read as what it should be.
"""
import re
import struct
import sys
import xml.etree.ElementTree as ElementTree

# DLLs that every 64-bit Windows (10 and later) has in its system folder. The API sets (api-ms-win-*) are Windows'
# own names for parts of these.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "d2d1.dll", "d3d11.dll",
    "dwmapi.dll", "dwrite.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "iphlpapi.dll", "kernel32.dll", "msimg32.dll",
    "msvcrt.dll", "netapi32.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "rpcrt4.dll",
    "secur32.dll", "setupapi.dll", "shcore.dll", "shell32.dll", "shlwapi.dll", "ucrtbase.dll", "user32.dll",
    "userenv.dll", "uxtheme.dll", "version.dll", "winhttp.dll", "wininet.dll", "winmm.dll", "ws2_32.dll",
    "wsock32.dll",
}
SYSTEM_DLL_PATTERN = re.compile(r"^api-ms-win-[a-z0-9-]+\.dll$")

IMPORT_DIRECTORY, RESOURCE_DIRECTORY = 1, 2
RT_VERSION = 16


class BadFile(Exception):
    pass


class PeImage:
    """The headers, sections and data directories of a PE file, and reads at relative virtual addresses."""

    def __init__(self, path):
        try:
            with open(path, "rb") as f:
                self.data = f.read()
        except OSError as error:
            raise BadFile(f"{path}: {error.strerror}")
        self.path = path
        if self.data[:2] != b"MZ" or len(self.data) < 0x40:
            raise BadFile(f"{path}: not a Windows executable")
        pe = self._unpack("<I", 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            raise BadFile(f"{path}: no PE header")
        _, sections, _, _, _, optional_size, _ = self._unpack("<HHIIIHH", pe + 4)
        optional = pe + 24
        magic = self._unpack("<H", optional)[0]
        if magic not in (0x10B, 0x20B):
            raise BadFile(f"{path}: unknown optional header")
        directories = optional + (112 if magic == 0x20B else 96)
        count = self._unpack("<I", directories - 4)[0]
        self.directories = [self._unpack("<II", directories + 8 * i) for i in range(min(count, 16))]
        table = optional + optional_size
        self.sections = []
        for i in range(sections):
            virtual_size, address, raw_size, raw_offset = self._unpack("<IIII", table + 40 * i + 8)
            self.sections.append((address, max(virtual_size, raw_size), raw_offset, raw_size))

    def _unpack(self, layout, offset):
        if offset < 0 or offset + struct.calcsize(layout) > len(self.data):
            raise BadFile(f"{self.path}: truncated")
        return struct.unpack_from(layout, self.data, offset)

    def directory(self, index):
        """(rva, size) of a data directory, or None when the file has none."""
        if index >= len(self.directories) or self.directories[index][0] == 0:
            return None
        return self.directories[index]

    def offset(self, rva):
        for address, size, raw_offset, raw_size in self.sections:
            if address <= rva < address + size and rva - address < raw_size:
                return raw_offset + rva - address
        raise BadFile(f"{self.path}: address {rva:#x} lies outside the file's sections")

    def unpack(self, layout, rva):
        return self._unpack(layout, self.offset(rva))

    def bytes(self, rva, size):
        start = self.offset(rva)
        if start + size > len(self.data):
            raise BadFile(f"{self.path}: truncated")
        return self.data[start:start + size]

    def text(self, rva):
        start = self.offset(rva)
        end = self.data.find(b"\0", start)
        if end < 0:
            raise BadFile(f"{self.path}: unterminated name")
        return self.data[start:end].decode("ascii", "replace")


def imported_dlls(image):
    """The names of the DLLs in the import table, which the loader loads with the module."""
    directory = image.directory(IMPORT_DIRECTORY)
    names = []
    rva = directory[0] if directory else 0
    while directory:
        descriptor = image.bytes(rva, 20)
        if descriptor == bytes(20):
            break
        names.append(image.text(struct.unpack_from("<I", descriptor, 12)[0]))
        rva += 20
    return names


def is_system_dll(name):
    name = name.lower()
    return name in SYSTEM_DLLS or SYSTEM_DLL_PATTERN.match(name) is not None


def resource_entries(image, root, directory_rva):
    """(id, offset from the root, is a subdirectory) for every entry of a resource directory."""
    named, numbered = image.unpack("<HH", directory_rva + 12)
    for i in range(named + numbered):
        ident, target = image.unpack("<II", directory_rva + 16 + 8 * i)
        yield (None if ident & 0x80000000 else ident), target & 0x7FFFFFFF, bool(target & 0x80000000)


def version_resources(image):
    """The raw data of every RT_VERSION resource."""
    directory = image.directory(RESOURCE_DIRECTORY)
    if directory is None:
        return []
    root = directory[0]
    found = []

    def leaves(rva, depth):
        for _, target, is_directory in resource_entries(image, root, rva):
            if is_directory and depth < 3:
                leaves(root + target, depth + 1)
            elif not is_directory:
                data_rva, size = image.unpack("<II", root + target)
                found.append(image.bytes(data_rva, size))

    for ident, target, is_directory in resource_entries(image, root, root):
        if ident == RT_VERSION and is_directory:
            leaves(root + target, 1)
    return found


def version_blocks(data, offset=0, end=None):
    """(key, value, children offset, end) for each block of a VS_VERSIONINFO tree at this level."""
    end = len(data) if end is None else end
    while offset + 6 <= end:
        length, value_length, value_type = struct.unpack_from("<HHH", data, offset)
        if length < 6 or offset + length > end:
            raise BadFile("the version resource is damaged")
        key_end = offset + 6
        while key_end + 1 < offset + length and data[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = data[offset + 6:key_end].decode("utf-16-le", "replace")
        value_start = (key_end + 2 + 3) & ~3
        value_bytes = value_length * 2 if value_type == 1 else value_length
        value = data[value_start:min(value_start + value_bytes, offset + length)]
        children = (value_start + value_bytes + 3) & ~3
        yield key, value_type, value, children, offset + length
        offset = (offset + length + 3) & ~3


def version_info(data):
    """The fixed file version ("a.b.c.d") and the strings of every string table."""
    blocks = list(version_blocks(data))
    if len(blocks) != 1 or blocks[0][0] != "VS_VERSION_INFO":
        raise BadFile("the version resource has no VS_VERSION_INFO")
    _, _, fixed, children, end = blocks[0]
    file_version = None
    if len(fixed) >= 16 and struct.unpack_from("<I", fixed)[0] == 0xFEEF04BD:
        high, low = struct.unpack_from("<II", fixed, 8)
        file_version = f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"
    strings = {}
    for key, _, _, info_children, info_end in version_blocks(data, children, end):
        if key != "StringFileInfo":
            continue
        for _, _, _, table_children, table_end in version_blocks(data, info_children, info_end):
            for name, value_type, value, _, _ in version_blocks(data, table_children, table_end):
                text = value.decode("utf-16-le", "replace") if value_type == 1 else value.decode("latin-1")
                strings[name] = text.rstrip("\0")
    return file_version, strings


def check_imports(module):
    names = imported_dlls(PeImage(module))
    foreign = [name for name in names if not is_system_dll(name)]
    print(f"imports: {', '.join(names) if names else 'none'}")
    if foreign:
        print(f"the module needs DLLs that Windows does not ship: {', '.join(foreign)}", file=sys.stderr)
        return 1
    return 0


def check_version(module, company, product, version):
    resources = version_resources(PeImage(module))
    if len(resources) != 1:
        print(f"the module has {len(resources)} version resources, not one", file=sys.stderr)
        return 1
    file_version, strings = version_info(resources[0])
    expected = {"CompanyName": company, "ProductName": product, "FileVersion": version, "ProductVersion": version}
    wrong = [f'{key} is "{strings.get(key, "(missing)")}", not "{value}"'
             for key, value in expected.items() if strings.get(key) != value]
    if file_version != f"{version}.0":
        wrong.append(f"the fixed file version is {file_version}, not {version}.0")
    print(f'version: {strings.get("CompanyName")} / {strings.get("ProductName")} / {strings.get("ProductVersion")}')
    for line in wrong:
        print(f"the module's version resource: {line}", file=sys.stderr)
    return 1 if wrong else 0


def test_results(report):
    """(passed, problems) for one GoogleTest XML report: every test case ran to the end without a failure."""
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError) as error:
        return 0, [f"no readable result file ({error})"]
    if root.tag != "testsuites":
        return 0, ["not a GoogleTest report"]
    problems = []
    cases = root.findall("./testsuite/testcase")
    if not cases:
        problems.append("no test ran")
    for attribute in ("failures", "errors", "disabled"):
        if root.get(attribute, "0") != "0":
            problems.append(f"{attribute}: {root.get(attribute)}")
    if root.get("tests") != str(len(cases)):
        problems.append(f"{root.get('tests')} tests counted, {len(cases)} listed")
    passed = 0
    for case in cases:
        name = f"{case.get('classname')}.{case.get('name')}"
        if case.find("failure") is not None or case.find("error") is not None:
            problems.append(f"{name} failed")
        elif case.get("status") != "run" or case.get("result", "completed") != "completed" \
                or case.find("skipped") is not None:
            problems.append(f"{name} did not run to the end ({case.get('status')}, {case.get('result')})")
        else:
            passed += 1
    return passed, problems


def check_results(reports):
    total_passed = total_problems = 0
    for report in reports:
        passed, problems = test_results(report)
        print(f"{report}: {passed} passed, {len(problems)} problems")
        for problem in problems[:20]:
            print(f"  {problem}", file=sys.stderr)
        total_passed += passed
        total_problems += len(problems)
    print(f"windows: {total_passed} passed, {total_problems} failed")
    return 1 if total_problems else 0


def main(arguments):
    checks = {"imports": (check_imports, 1), "version": (check_version, 4), "results": (check_results, None)}
    if not arguments or arguments[0] not in checks:
        print(__doc__, file=sys.stderr)
        return 2
    check, count = checks[arguments[0]]
    values = arguments[1:]
    if count is None:
        return check(values) if values else 2
    if len(values) != count:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        return check(*values)
    except BadFile as error:
        print(error, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
