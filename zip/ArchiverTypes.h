#pragma once
// The archiver's enumerations, its Options record and the signatures of its events.
#include <cstdint>
#include <functional>
#include <string>

#include "zip/DirItem.h"
#include "zip/FileCollector.h"

namespace tarvo::zip {

class TBaseArchiver;

enum class TZipOpenMode { zoCreate, zoReadWrite, zoReadOnly };
enum class TZip64Mode { z64Disabled, z64Auto, z64Always };
enum class TZipCompressionLevel { clNone, clFastest, clNormal, clMax };
enum class TZipProgressPhase { ppStart, ppProcess, ppEnd };
enum class TZipAction { faRetry = 0, faIgnore = 1, faAbort = 2 };
// How the last commit ended: nothing committed yet, written, or rolled back (the archive as it was before)
// because it was cancelled, aborted through the failure event, or a write of the archive failed (full disk,
// file size limit) and the disk-full event cancelled it.
enum class ZipCommitResult { crNone, crCommitted, crCancelled, crAborted, crWriteFailed };
// How a source file (and the archive) is shared with other openers while it is open.
enum class TZipFileShareMode { smShareCompat, smShareExclusive, smShareDenyWrite, smShareDenyRead, smShareDenyNone };

struct TZipOptions {
    bool Recurse = true;
    TZipStorePathMode StorePath = TZipStorePathMode::spRelativePath;
    TZipFileShareMode ShareMode = TZipFileShareMode::smShareDenyNone;
    TZipOverwriteMode OverwriteMode = TZipOverwriteMode::omAlways;
    uint32_t SearchAttr = kDefaultSearchAttr;
    bool FlushBuffers = true;
    bool OEMFileNames = true;
};

// Events. `Cancel` of both progress events is the archiver's cancel flag itself: whatever the handler leaves
// there becomes the flag. File names reach the progress handlers with the platform separator (/).
using TZipProgressEvent = std::function<void(TBaseArchiver &Sender, double Progress, TZipProcessOperation Operation,
                                             TZipProgressPhase ProgressPhase, bool &Cancel)>;
using TZipFileProgressEvent =
    std::function<void(TBaseArchiver &Sender, const std::string &FileName, double Progress,
                       TZipProcessOperation Operation, TZipProgressPhase ProgressPhase, bool &Cancel)>;
using TZipProcessFileFailureEvent =
    std::function<void(TBaseArchiver &Sender, const std::string &FileName, TZipProcessOperation Operation,
                       int NativeError, int ErrorCode, const std::string &ErrorMessage, TZipAction &Action)>;
using TZipOnDiskFullEvent =
    std::function<void(TBaseArchiver &Sender, int VolumeNumber, const std::string &VolumeFileName, bool &Cancel)>;

// Something the user should read although nothing failed (a damaged entry left out of a rebuilt directory, a
// name stored in another form than on disk): the name concerned and the text, in Portuguese.
using TZipNoticeEvent =
    std::function<void(TBaseArchiver &Sender, const std::string &FileName, const std::string &Message)>;

// The question a failure event without a handler puts to the user: the text, and whether Retry is offered
// besides Abort and Ignore. Returns the button as an action.
using TZipAskUser = std::function<TZipAction(const std::string &text, bool offerRetry)>;

} // namespace tarvo::zip
