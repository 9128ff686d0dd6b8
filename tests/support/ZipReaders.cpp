/*
 * Runs an archive through three independent readers (unzip, 7z and Python's zipfile) and turns
 * their exit codes and output into verdicts. Python's check is an embedded script written to a
 * temporary folder, together with a tab-separated list of names and source paths when a manifest
 * is given; it checks names, duplicates, folders and every file's bytes, and prints the stored
 * names when all is well. UnzipAccepts and SevenZipAccepts append each reader's complaint to a
 * shared details string, which CheckWithReaders and NamesReadersAccept gather into one failure
 * message. The remaining functions each run a single reader.
 */
#include "support/ZipReaders.h"

#include "support/RunProgram.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tarvo::testing {
namespace {

// argv: archive, manifest file (name TAB source per line) or "-", root folder or "-". Checks testzip(); with a
// manifest, the set of names, every file's bytes streamed against its source and that folders hold nothing;
// with a root, every file entry against root/name. Prints the stored names, one a line, when all is well (as
// zipfile gives them, or decoded as below when checked against a manifest).
// Names without the UTF-8 flag are in the OEM code page (CP850), which zipfile decodes as CP437.
const char *kPythonCheck = R"PY(
import sys, os, zipfile
archive, manifest, root = sys.argv[1], sys.argv[2], sys.argv[3]
expected = None
if manifest != '-':
    expected = {}
    with open(manifest, encoding='utf-8', errors='surrogateescape') as f:
        for line in f.read().split('\n'):
            if line:
                name, source = line.split('\t')
                expected[name] = source
def real_name(info):
    if info.flag_bits & 0x800:
        return info.filename
    if info.create_system == 3:  # a Unix host: the bytes of its file system
        return info.filename.encode('cp437').decode('utf-8', 'surrogateescape')
    return info.filename.encode('cp437').decode('cp850')
def same_bytes(got, want):
    while True:
        a = got.read(1 << 20)
        b = want.read(1 << 20)
        if a != b:
            return False
        if not a:
            return True
problems = []
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    if bad is not None:
        problems.append('testzip: ' + bad)
    infos = z.infolist()
    names = [real_name(i) for i in infos]
    if expected is not None:
        if sorted(names) != sorted(expected):
            missing = sorted(set(expected) - set(names))[:5]
            extra = sorted(set(names) - set(expected))[:5]
            problems.append('names differ: missing %r extra %r (%d vs %d)' % (missing, extra, len(names), len(expected)))
        if len(set(names)) != len(names):
            problems.append('duplicate names')
    for info, name in zip(infos, names):
        source = None
        if expected is not None:
            source = expected.get(name)
            if source is not None and not name.endswith('/') and info.external_attr & 0x10:
                problems.append('file marked as a folder: ' + name)
            if source is not None and name.endswith('/'):
                if info.file_size != 0:
                    problems.append('folder with data: ' + name)
                continue
        elif root != '-' and not info.is_dir():
            source = os.path.join(root, info.filename)
        if source is None:
            continue
        with z.open(info) as got, open(source, 'rb') as want:
            if not same_bytes(got, want):
                problems.append('content differs: ' + name)
if problems:
    print('\n'.join(p.encode('utf-8', 'backslashreplace').decode('utf-8') for p in problems[:20]))
    sys.exit(1)
for name in (names if expected is not None else [i.filename for i in infos]):
    sys.stdout.buffer.write(name.encode('utf-8', 'surrogateescape') + b'\n')
)PY";

// Runs the check above; the exit code and output of Python.
ProgramResult RunPythonCheck(const fs::path &archive, const Manifest *manifest, const fs::path &root) {
    // The temporary folder, the script and the list are removed when this function returns, after
    // Python has finished.
    TempDir work;
    const fs::path script = work / "check.py";
    const fs::path list = work / "manifest.txt";
    std::ofstream(script) << kPythonCheck;
    // Written in binary mode so the bytes of each name pass through unchanged; the script reads
    // them back as UTF-8 with surrogateescape.
    if (manifest) {
        std::ofstream out(list, std::ios::binary);
        for (const auto &[name, source] : *manifest)
            out << name << '\t' << source.string() << '\n';
    }
    // The script takes "-" for an absent manifest or root; the long timeout leaves room for
    // comparing the bytes of large archives.
    return RunProgram({"/usr/bin/python3", script.string(), archive.string(), manifest ? list.string() : "-",
                       root.empty() ? std::string("-") : root.string()},
                      {}, std::chrono::seconds(900));
}

// Splits on newlines and drops empty lines, so a trailing newline adds no empty name; "a\n\nb\n"
// gives {a, b}.
std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            lines.push_back(l);
    return lines;
}

// unzip's verdict; `details` gets its complaint.
bool UnzipAccepts(const fs::path &archive, bool allowWarning, bool empty, std::string &details) {
    // The quiet run decides. The verbose run is made only when it fails, both for the message and
    // for the texts searched for below.
    const auto quiet = RunProgram({"unzip", "-tqq", archive.string()}, {}, std::chrono::seconds(900));
    const auto full = quiet.exitCode == 0 ? quiet : RunProgram({"unzip", "-t", archive.string()});
    // Exit code 1 is unzip's warning; it passes only when allowed and the full listing still
    // reports no errors. An empty archive passes when the manifest is empty and unzip calls it
    // empty.
    const bool ok = quiet.exitCode == 0 ||
                    (allowWarning && quiet.exitCode == 1 && full.out.find("No errors detected") != std::string::npos) ||
                    (empty && full.out.find("zipfile is empty") != std::string::npos);
    if (!ok)
        details += "unzip: " + full.out.substr(0, 2000) + full.err.substr(0, 500) + "\n";
    return ok;
}

// 7-Zip reports damage it worked around (such as "Headers Error") as a warning with exit code 0: any warning
// fails, except the one about bytes before the first entry when those are expected.
bool SevenZipAccepts(const fs::path &archive, bool allowPrefix, std::string &details) {
    const auto seven = RunProgram({"7z", "t", "-bd", archive.string()}, {}, std::chrono::seconds(900));
    // Needs both exit code 0 and the success line, because warnings alone leave the exit code at
    // 0.
    bool ok = seven.exitCode == 0 && seven.out.find("Everything is Ok") != std::string::npos;
    std::istringstream lines(seven.out + "\n" + seven.err);
    for (std::string line; std::getline(lines, line);) {
        // Lines are lowercased so that "Warning", "WARNING" and "ERROR" all count.
        for (char &c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool complaint = line.find("warning") != std::string::npos || line.find("error") != std::string::npos;
        const bool prefixNote = line == "warning:" || line == "warning: the archive is open with offset" ||
                                line == "archives with warnings: 1";
        // Lines that contain the archive's file name are ignored, so a name containing "error" or
        // "warning" does not count as a complaint.
        if (complaint && !(allowPrefix && prefixNote) && line.find(archive.filename().string()) == std::string::npos)
            ok = false;
    }
    if (!ok)
        details += "7z: " + seven.out.substr(0, 2000) + seven.err.substr(0, 500) + "\n";
    return ok;
}

} // namespace

// Each entry's name is its full path minus the first character, the leading '/', so root must be
// absolute; /tmp/x/a.txt becomes tmp/x/a.txt. Folders get a trailing '/' and an empty source,
// following the manifest's rule for folders.
void AddTreeFullPaths(Manifest &manifest, const fs::path &root) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().string().substr(1);
        if (it->is_directory())
            manifest[name + "/"] = fs::path();
        else
            manifest[name] = it->path();
    }
}

// allowUnzipWarning also lets 7-Zip's offset note pass, and an empty manifest lets an empty
// archive pass unzip. Names are kept only when Python accepted the archive.
ReaderVerdicts CheckWithReaders(const fs::path &archive, const Manifest &manifest, bool allowUnzipWarning) {
    ReaderVerdicts v;
    v.unzip = UnzipAccepts(archive, allowUnzipWarning, manifest.empty(), v.details);
    v.sevenZip = SevenZipAccepts(archive, allowUnzipWarning, v.details);
    const auto py = RunPythonCheck(archive, &manifest, {});
    v.python = py.exitCode == 0;
    if (v.python)
        v.names = Lines(py.out);
    else
        v.details += "python: " + py.out.substr(0, 2000) + py.err.substr(0, 2000) + "\n";
    return v;
}

// Without a manifest or root, Python checks only testzip() and prints names as zipfile gives them;
// the sorted list is empty when Python failed.
std::vector<std::string> NamesReadersAccept(const fs::path &archive) {
    std::string details;
    const bool unzip = UnzipAccepts(archive, false, false, details);
    const bool sevenZip = SevenZipAccepts(archive, false, details);
    const auto py = RunPythonCheck(archive, nullptr, {});
    if (py.exitCode != 0)
        details += "python: " + py.out.substr(0, 2000) + py.err.substr(0, 2000) + "\n";
    EXPECT_TRUE(unzip && sevenZip && py.exitCode == 0) << archive << "\n" << details;
    std::vector<std::string> names = py.exitCode == 0 ? Lines(py.out) : std::vector<std::string>{};
    std::sort(names.begin(), names.end());
    return names;
}

// Only the exit code counts, so any unzip warning fails; when asked, output receives both streams.
bool UnzipTestPasses(const fs::path &archive, std::string *output) {
    auto result = RunProgram({"unzip", "-t", archive.string()});
    if (output)
        *output = result.out + result.err;
    return result.exitCode == 0;
}

// Passing root makes the script compare every non-folder entry with the file at root joined to its
// stored name.
std::vector<std::string> PythonReadBack(const fs::path &archive, const fs::path &root) {
    const auto result = RunPythonCheck(archive, nullptr, root);
    if (result.exitCode != 0)
        throw std::runtime_error("zipfile: " + result.out + result.err);
    return Lines(result.out);
}

// zipfile.read decompresses the named entry and writes it to the binary stdout; on failure the
// expectation fails and "" is returned.
std::string StoredBytes(const fs::path &archive, const std::string &name) {
    const auto r = RunProgram({"/usr/bin/python3", "-c",
                               "import sys, zipfile\n"
                               "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))\n",
                               archive.string(), name});
    EXPECT_EQ(r.exitCode, 0) << archive << " " << name << "\n" << r.err;
    return r.exitCode == 0 ? r.out : std::string();
}

} // namespace tarvo::testing
