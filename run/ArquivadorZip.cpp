#include "run/ArquivadorZip.h"

#include <filesystem>
#include <stdexcept>

namespace tarvo::run {

ArquivadorZip::ArquivadorZip() {
    zip_.Name = "abzpr1";
    zip_.Zip64Mode = zip::TZip64Mode::z64Auto;
    zip_.SetCompressionLevel(zip::TZipCompressionLevel::clFastest);
    zip_.OnOverallProgress = [this](zip::TBaseArchiver &, double progress, zip::TZipProcessOperation,
                                    zip::TZipProgressPhase, bool &cancel) {
        if (OnOverallProgress)
            OnOverallProgress(progress, cancel);
    };
    zip_.OnFileProgress = [this](zip::TBaseArchiver &, const std::string &fileName, double progress,
                                 zip::TZipProcessOperation, zip::TZipProgressPhase, bool &cancel) {
        if (OnFileProgress)
            OnFileProgress(fileName, progress, cancel);
    };
    zip_.OnProcessFileFailure = [this](zip::TBaseArchiver &, const std::string &fileName, zip::TZipProcessOperation,
                                       int, int, const std::string &message, zip::TZipAction &action) {
        if (OnProcessFileFailure)
            OnProcessFileFailure(fileName, message);
        action = zip::TZipAction::faIgnore; // the file is left out and the add goes on
    };
    zip_.OnNotice = [this](zip::TBaseArchiver &, const std::string &fileName, const std::string &message) {
        if (OnAviso)
            OnAviso(fileName, message);
    };
    zip_.OnSourceChanged = [this](zip::TBaseArchiver &, const std::string &fileName, const std::string &message) {
        if (OnArquivoAlterado)
            OnArquivoAlterado(fileName, message);
    };
}

void ArquivadorZip::SetStorePath(StorePathMode mode) {
    zip_.Options.StorePath =
        mode == StorePathMode::spNoPath ? zip::TZipStorePathMode::spNoPath : zip::TZipStorePathMode::spFullPath;
}

void ArquivadorZip::AddFromMasks() {
    zip_.AddFromMasks();
    // The archiver rolls a failed write back without an error; for the run it is an error of the add.
    if (zip_.LastCommitResult() == zip::TZipCommitResult::crWriteFailed)
        throw std::runtime_error("Não foi possível gravar no arquivo " + zip_.FileName + ": " + zip_.LastWriteError() +
                                 ". Nenhum arquivo foi acrescentado a ele.");
}

bool ArquivadorZip::OrigemPresente() const {
    std::error_code ec;
    if (!zip_.BaseDir.empty())
        return std::filesystem::is_directory(zip_.BaseDir, ec);
    for (const std::string &mask : zip_.FileMasks) {
        if (mask.find_first_of("*?") == std::string::npos && !std::filesystem::exists(mask, ec))
            return false;
    }
    return true;
}

void ArquivadorZip::Open(bool create) {
    if (create)
        zip_.Open(zip::TZipOpenMode::zoCreate);
    else
        zip_.Open();
}

} // namespace tarvo::run
