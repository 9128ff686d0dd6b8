/*
 * Tests a zip archive with three outside readers (unzip, 7-Zip and a Python zipfile script)
 * against a manifest that maps each stored name to its source path, and builds such manifests and
 * sparse test files. CheckWithReaders runs the readers one after another, keeps one verdict per
 * reader, and adds a trimmed excerpt of each failing reader's output to details. The Python script
 * gets the manifest through a file in a temporary folder, one "name TAB source" per line. Folder
 * entries carry an empty source path.
 */
#include "tests/zip/ReaderCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/RunProgram.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using tarvo::testing::RunProgram;

namespace tarvo::zip::readers {
namespace {

// Reads the manifest (name TAB source per line) and compares: the set of names, testzip(), every file's bytes
// streamed against its source, and that folders hold nothing. Names without the UTF-8 flag are in the OEM code
// page (CP850), which zipfile decodes as CP437.
const char *kPythonCheck = R"PY(
import sys, zipfile
archive, manifest = sys.argv[1], sys.argv[2]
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
problems = []
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    if bad is not None:
        problems.append('testzip: ' + bad)
    infos = z.infolist()
    names = [real_name(i) for i in infos]
    if sorted(names) != sorted(expected):
        missing = sorted(set(expected) - set(names))[:5]
        extra = sorted(set(names) - set(expected))[:5]
        problems.append('names differ: missing %r extra %r (%d vs %d)' % (missing, extra, len(names), len(expected)))
    if len(set(names)) != len(names):
        problems.append('duplicate names')
    for info, name in zip(infos, names):
        source = expected.get(name)
        if source is None:
            continue
        if not name.endswith('/') and info.external_attr & 0x10:
            problems.append('file marked as a folder: ' + name)
        if name.endswith('/'):
            if info.file_size != 0:
                problems.append('folder with data: ' + name)
            continue
        with z.open(info) as got, open(source, 'rb') as want:
            while True:
                a = got.read(1 << 20)
                b = want.read(1 << 20)
                if a != b:
                    problems.append('content differs: ' + name)
                    break
                if not a:
                    break
if problems:
    print('\n'.join(p.encode('utf-8', 'backslashreplace').decode('utf-8') for p in problems[:20]))
    sys.exit(1)
print('ok')
)PY";

} // namespace

// Each name is the full path with its first character dropped, so "/tmp/w/dados/a.txt" becomes
// "tmp/w/dados/a.txt". Folders get a trailing slash and no source. Keys that already exist are
// overwritten, so calling this for two trees merges them into one manifest.
void AddTreeFullPaths(Manifest &manifest, const fs::path &root) {
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().string().substr(1);
        if (it->is_directory())
            manifest[name + "/"] = fs::path();
        else
            manifest[name] = it->path();
    }
}

ReaderVerdicts CheckWithReaders(const fs::path &archive, const Manifest &manifest, bool allowUnzipWarning) {
    ReaderVerdicts v;
    const auto unzip = RunProgram({"unzip", "-tqq", archive.string()}, {}, std::chrono::seconds(900));
    // The verbose run happens only when the quiet test fails, so there is text to search and show.
    // When the quiet test passes, its result is reused.
    const auto unzipFull = unzip.exitCode == 0 ? unzip : RunProgram({"unzip", "-t", archive.string()});
    // unzip passes on exit 0. It also passes on exit 1 with "No errors detected" when
    // allowUnzipWarning is set, and on the "zipfile is empty" report when the manifest is empty.
    v.unzip =
        unzip.exitCode == 0 ||
        (allowUnzipWarning && unzip.exitCode == 1 && unzipFull.out.find("No errors detected") != std::string::npos) ||
        (manifest.empty() && unzipFull.out.find("zipfile is empty") != std::string::npos);
    if (!v.unzip)
        v.details += "unzip: " + unzipFull.out.substr(0, 2000) + unzipFull.err.substr(0, 500) + "\n";

    const auto seven = RunProgram({"7z", "t", "-bd", archive.string()}, {}, std::chrono::seconds(900));
    // 7-Zip reports damage it worked around (such as "Headers Error") as a warning with exit code 0: any
    // warning fails, except the one about bytes before the first entry when those are expected.
    v.sevenZip = seven.exitCode == 0 && seven.out.find("Everything is Ok") != std::string::npos;
    // Both streams are lowercased line by line. Any line mentioning warning or error fails 7-Zip,
    // except lines that contain the archive's file name, and the prefix notes when
    // allowUnzipWarning is set.
    std::istringstream lines(seven.out + "\n" + seven.err);
    for (std::string line; std::getline(lines, line);) {
        for (char &c : line)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool complaint = line.find("warning") != std::string::npos || line.find("error") != std::string::npos;
        const bool prefixNote = line == "warning:" || line == "warning: the archive is open with offset" ||
                                line == "archives with warnings: 1";
        if (complaint && !(allowUnzipWarning && prefixNote) &&
            line.find(archive.filename().string()) == std::string::npos)
            v.sevenZip = false;
    }
    if (!v.sevenZip)
        v.details += "7z: " + seven.out.substr(0, 2000) + seven.err.substr(0, 500) + "\n";

    tarvo::testing::TempDir work;
    const fs::path script = work / "check.py";
    const fs::path list = work / "manifest.txt";
    {
        // Writing inside this block closes both streams, so the script and manifest are flushed
        // before python3 reads them.
        std::ofstream(script) << kPythonCheck;
        // Binary mode keeps the name bytes and '\n' line ends as they are, which the script splits
        // on and decodes with surrogateescape.
        std::ofstream out(list, std::ios::binary);
        for (const auto &[name, source] : manifest)
            out << name << '\t' << source.string() << '\n';
    }
    const auto py = RunProgram({"/usr/bin/python3", script.string(), archive.string(), list.string()}, {},
                               std::chrono::seconds(900));
    // The script exits 0 only when it collected no problems. Otherwise up to 20 problems reach
    // details.
    v.python = py.exitCode == 0;
    if (!v.python)
        v.details += "python: " + py.out.substr(0, 2000) + py.err.substr(0, 2000) + "\n";
    return v;
}

// Makes a file of `size` bytes whose only written data is `tail`, placed at its very end. For
// example, size 5000 with a 3-byte tail is written at offset 4997. ftruncate leaves the bytes
// before it as holes that read as zeros. tail must not be longer than size.
void WriteSparseFile(const fs::path &file, uint64_t size, const std::string &tail) {
    const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0 ||
        pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) !=
            static_cast<ssize_t>(tail.size())) {
        // Any failed step closes the descriptor, when there is one, and then throws.
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("cannot write " + file.string());
    }
    ::close(fd);
}

} // namespace tarvo::zip::readers
