// Cost of collecting files: times CollectFiles over trees of 10,000 to 100,000 files (made once under the given
// folder) and prints the time per file, which stays flat when the cost per file is constant.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "zip/FileCollector.h"
#include "zip/ZipArchiver.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::path("/tmp/tarvo-bench/collect");
    for (int thousands : {10, 25, 50, 100}) {
        const fs::path tree = root / ("n" + std::to_string(thousands));
        if (!fs::exists(tree / "done")) {
            for (int d = 0; d < thousands; ++d) {
                const fs::path folder = tree / ("d" + std::to_string(d));
                fs::create_directories(folder);
                for (int f = 0; f < 1000; ++f)
                    std::ofstream(folder / ("f" + std::to_string(f) + ".txt"));
            }
            std::ofstream(tree / "done");
        }
        tarvo::zip::CollectSettings settings;
        settings.baseDir = tree.string();
        settings.fileMasks = {"*.*"};
        settings.storePath = tarvo::zip::TZipStorePathMode::spFullPath;
        settings.archiveFileName = (tree / "x.zip").string();
        double best = 1e9;
        size_t count = 0;
        for (int run = 0; run < 3; ++run) {
            count = 0;
            const auto start = std::chrono::steady_clock::now();
            tarvo::zip::CollectFiles(settings, [&](tarvo::zip::CollectedFile &&) { ++count; });
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        // The same selection taken into an archive's directory (name index included), the commit cancelled at its
        // first event so that nothing is compressed.
        double bestAdd = 1e9;
        for (int run = 0; run < 3; ++run) {
            tarvo::zip::TZipArchiver zip;
            zip.FileName = (root / "empty.zip").string();
            zip.Open(tarvo::zip::TZipOpenMode::zoCreate);
            zip.BaseDir = tree.string();
            zip.FileMasks = {"*.*"};
            zip.Options.StorePath = tarvo::zip::TZipStorePathMode::spFullPath;
            zip.OnOverallProgress = [](tarvo::zip::TBaseArchiver &, double, tarvo::zip::TZipProcessOperation,
                                       tarvo::zip::TZipProgressPhase, bool &cancel) { cancel = true; };
            const auto start = std::chrono::steady_clock::now();
            zip.AddFromMasks();
            bestAdd =
                std::min(bestAdd, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            zip.Close();
        }
        std::printf("%7zu items: collect %.3f s (%.2f us per item); into the directory %.3f s (%.2f us per item)\n",
                    count, best, best * 1e6 / double(count), bestAdd, bestAdd * 1e6 / double(count));
    }
    return 0;
}
