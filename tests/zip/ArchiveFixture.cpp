/*
 * Helpers shared by the zip tests. They generate repeatable file contents from a seeded Mersenne
 * Twister and set up a TZipArchiver the way the program's run does. Tests then add a folder
 * through AddFolder, which also closes the archive when an error occurs. The finished archive is
 * checked by outside readers: unzip -t and a Python zipfile script. EventLog hooks the archiver's
 * progress and failure callbacks and writes each call as one line of text, so a test can compare
 * the events and their order.
 */
#include "ArchiveFixture.h"

#include <cstdio>
#include <random>
#include <stdexcept>

#include "support/RunProgram.h"

namespace tarvo::zip::testing {

namespace fs = std::filesystem;

// Draws words from the table until the output reaches size, then cuts off the overshoot. The same
// size and seed always give the same text, because std::mt19937 is fully specified. The 16 spare
// bytes cover the last word, which can run past size.
std::string TextBytes(size_t size, unsigned seed) {
    static const char *kWords[] = {"backup ", "arquivo ", "dados ", "1234 ", "Relatório ", "\n", "zip ", "tarvo "};
    std::mt19937 random(seed);
    std::string out;
    out.reserve(size + 16);
    while (out.size() < size)
        out += kWords[random() % 8];
    out.resize(size);
    return out;
}

// Each byte is the low byte of one 64-bit draw. The result looks like noise, unlike the word-built
// text of TextBytes.
std::string NoiseBytes(size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string out(size, '\0');
    for (auto &c : out)
        c = static_cast<char>(random());
    return out;
}

void ConfigureLikeTheRun(TZipArchiver &zip, const fs::path &archive, const fs::path &folder,
                         std::vector<std::string> masks) {
    zip.Name = "abzpr1";
    zip.Zip64Mode = TZip64Mode::z64Auto;
    zip.FileName = archive.string();
    zip.BaseDir = folder.string();
    zip.FileMasks = std::move(masks);
    zip.Options.Recurse = true;
    zip.Options.StorePath = TZipStorePathMode::spFullPath;
    zip.Options.FlushBuffers = false; // the tests' files need not reach the disk
}

// An existing archive is opened for update; otherwise a new one is created. If AddFromMasks
// throws, the archive is closed and the same exception is rethrown, so it is closed on both paths.
void AddFolder(TZipArchiver &zip) {
    if (fs::exists(zip.FileName))
        zip.Open();
    else
        zip.Open(TZipOpenMode::zoCreate);
    try {
        zip.AddFromMasks();
    } catch (...) {
        zip.Close();
        throw;
    }
    zip.Close();
}

// Passes only when unzip exits with 0. Stdout and stderr are joined into output only if the caller
// gives a pointer.
bool UnzipTestPasses(const fs::path &archive, std::string *output) {
    auto result = tarvo::testing::RunProgram({"unzip", "-t", archive.string()});
    if (output)
        *output = result.out + result.err;
    return result.exitCode == 0;
}

std::vector<std::string> PythonReadBack(const fs::path &archive, const fs::path &root) {
    static const char *kScript = R"(
import sys, zipfile, os
z = zipfile.ZipFile(sys.argv[1])
bad = z.testzip()
if bad is not None:
    print("testzip: " + bad); sys.exit(2)
for info in z.infolist():
    if not info.is_dir():
        data = z.read(info)
        path = os.path.join(sys.argv[2], info.filename)
        if sys.argv[2] != "-":
            with open(path, "rb") as f:
                if f.read() != data:
                    print("differs: " + info.filename); sys.exit(3)
    sys.stdout.buffer.write(info.filename.encode("utf-8") + b"\n")
)";
    // The script exits with 2 when testzip reports a bad entry and with 3 when a file under root
    // differs. An empty root is passed as "-", which skips the comparison. Every entry name,
    // folders included, is still printed as UTF-8 followed by a newline.
    auto result = tarvo::testing::RunProgram(
        {"/usr/bin/python3", "-c", kScript, archive.string(), root.empty() ? std::string("-") : root.string()});
    if (result.exitCode != 0)
        throw std::runtime_error("zipfile: " + result.out + result.err);
    std::vector<std::string> names;
    // Splits the script's output into names, one per newline-terminated line.
    size_t start = 0;
    while (start < result.out.size()) {
        size_t end = result.out.find('\n', start);
        names.push_back(result.out.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::vector<std::string> FilesStartingWith(const fs::path &folder, const std::string &prefix) {
    std::vector<std::string> names;
    // rfind with position 0 matches only at the start of the name, so this is a prefix test. The
    // order of the names is whatever directory_iterator yields.
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

namespace {

const char *PhaseName(TZipProgressPhase phase) {
    switch (phase) {
    case TZipProgressPhase::ppStart:
        return "ppStart";
    case TZipProgressPhase::ppProcess:
        return "ppProcess";
    // Every phase other than start and process is logged as ppEnd.
    default:
        return "ppEnd";
    }
}

const char *OperationName(TZipProcessOperation op) {
    switch (op) {
    case TZipProcessOperation::poAdd:
        return "poAdd";
    case TZipProcessOperation::poUpdate:
        return "poUpdate";
    case TZipProcessOperation::poDelete:
        return "poDelete";
    default:
        return "other";
    }
}

} // namespace

void EventLog::Attach(TZipArchiver &zip) {
    // Each callback appends one line to lines. The bool and TZipAction references are left
    // unchanged, so logging does not alter what the archiver decides.
    zip.OnOverallProgress = [this](TBaseArchiver &, double progress, TZipProcessOperation op, TZipProgressPhase phase,
                                   bool &) {
        char text[128];
        std::snprintf(text, sizeof text, "overall %s %.1f %s", PhaseName(phase), progress, OperationName(op));
        lines.push_back(text);
    };
    zip.OnFileProgress = [this](TBaseArchiver &, const std::string &name, double progress, TZipProcessOperation op,
                                TZipProgressPhase phase, bool &) {
        char text[64];
        // Only the fixed part goes through the 64-byte buffer, and the name is appended
        // afterwards, so long names are never cut.
        std::snprintf(text, sizeof text, "file %s %.1f %s ", PhaseName(phase), progress, OperationName(op));
        lines.push_back(text + name);
    };
    zip.OnProcessFileFailure = [this](TBaseArchiver &, const std::string &name, TZipProcessOperation, int nativeError,
                                      int, const std::string &, TZipAction &) {
        lines.push_back("failure " + std::to_string(nativeError) + " " + name);
    };
}

} // namespace tarvo::zip::testing
