#pragma once
// Selection of the files and folders that one AddFromMasks call adds: masks become search paths, folders are
// listed and descended, stored names are formed. The collector decides WHAT is added and in which order; the
// archiver (TZipArchiver::AddFromMasks) puts each collected item into its current directory, applying
// ShouldReplaceEntry when the name is already there, and stores the data at commit time.
//
// Paths on this platform: '/' is the only separator, an absolute path starts with '/', "./" and "../" are the
// current and parent steps. Text is UTF-8 throughout.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/DateTime.h"

namespace tarvo::zip {

// Options.StorePath of the archiver.
enum class TZipStorePathMode { spNoPath, spRelativePath, spFullPath, spFullPathWithDrive };

// Options.OverwriteMode of the archiver: what happens when a collected name is already in the directory.
enum class TZipOverwriteMode { omPrompt, omAlways, omNever, omIfNewer, omIfOlder };

// Options.SearchAttr default: every attribute bit the listing knows (read-only, hidden, system, volume label,
// folder, archive, normal, compressed, not content-indexed).
inline constexpr uint32_t kDefaultSearchAttr = 0x28BF;

// One file or folder taken by the collection, in the order the archive will hold it.
struct CollectedFile {
    std::string source;               // full path on disk; a folder's path ends with '/'
    std::string storedName;           // name inside the archive, '/' separators, a folder's name ends with '/'
    uint32_t attributes = 0x20;       // Windows numbering, for the external attributes of the entry
    platform::TDateTime modified = 0; // last modification (local time); for folders the collection time
    uint32_t dosDateTime = 0;         // `modified` as MS-DOS date (high 16 bits) and time (low 16 bits)
    uint64_t size = 0;                // size found by the listing (0 for folders); the commit reads the real size
    bool isFolder = false;
    bool noCompression = false;     // matched NoCompressionMasks: store with level 0, method 0
    uint32_t unixMode = 0;          // type and permission bits as the file system reports them
    bool backslashReplaced = false; // the name held a backslash, stored as kBackslashStandIn
    uint64_t device = 0;            // the file found (a link followed): the commit reads this file and no other
    uint64_t inode = 0;
    int64_t modifiedNs = 0; // the file's modification and status-change times as the listing saw them
    int64_t changedNs = 0;
};

// The archiver's selection settings for one collection.
struct CollectSettings {
    std::string baseDir;                                             // BaseDir; empty: the process's current folder
    std::vector<std::string> fileMasks;                              // FileMasks, in list order
    bool recurse = true;                                             // Options.Recurse
    uint32_t searchAttr = kDefaultSearchAttr;                        // Options.SearchAttr
    TZipStorePathMode storePath = TZipStorePathMode::spRelativePath; // Options.StorePath
    std::vector<std::string> exclusionMasks;                         // ExclusionMasks
    std::vector<std::string> noCompressionMasks;                     // NoCompressionMasks
    std::string archiveFileName; // the archive's FileName: resolved against the base folder and always excluded

    // OnConfirmProcessFile(full path): false skips the item (it is not treated as excluded). Optional.
    std::function<bool(const std::string &fullPath)> confirmProcessFile;
    // OnStoreFile: sees the stored name with '\' separators, the attributes, the comment and the source path;
    // may change the first three. Optional.
    std::function<void(std::string &storedName, uint32_t &attributes, std::string &comment,
                       const std::string &sourcePath)>
        storeFile;
    // A folder that exists but cannot be listed (its path, ending with '/'), or a named item that cannot be
    // reached, and the system's error number. Returns true to try again. Optional: without it such a folder
    // or item is passed over.
    std::function<bool(const std::string &folder, int error)> folderFailure;
    // An item the masks select that is not backed up: a FIFO, socket or device, a link that leads nowhere or
    // into a loop, an item gone between the listing and its look-up; its full path and the reason in the log's
    // words. Optional: without it such an item is passed over.
    std::function<void(const std::string &path, const std::string &reason)> itemRefused;
};

// Runs one collection under the process-wide collection lock and hands every taken item to `sink`, in the
// archive's order: masks in list order; inside a folder its files in listing order (sorted by name), then each
// subfolder, its folder entry (when the mask matches folder names) directly followed by what was collected
// inside it. The archive itself and items matching an exclusion mask are never handed out. An item reached
// twice (two masks, spNoPath) is handed out twice: the archiver's directory lookup makes the second a
// replacement of the first. Cost per item is constant (no lookups over what was collected before).
// A folder that cannot be listed (no permission, path too long, gone while descending) is handed to
// `settings.folderFailure`, a selected item that cannot be backed up to `settings.itemRefused`; a base folder
// or named file that does not exist contributes nothing (as a mask that matches nothing). Errors thrown by
// `sink` or the callbacks leave the collection (the lock is released) and propagate.
void CollectFiles(const CollectSettings &settings, const std::function<void(CollectedFile &&)> &sink);

// Convenience form for tests and small selections.
std::vector<CollectedFile> CollectFiles(const CollectSettings &settings);

// The overwrite decision of AddEntryForFile for a name already in the directory. `fileDosTime` is the
// collected item's DOS date-time, `entryDosTime` the existing entry's; `prompt` answers omPrompt
// (OnConfirmOverwrite; without a handler the answer is to replace). True: replace the entry in place
// (modified flag, source path, operation poUpdate, same position). False: skip the item.
bool ShouldReplaceEntry(TZipOverwriteMode mode, uint32_t fileDosTime, uint32_t entryDosTime,
                        const std::function<bool()> &prompt = {});

} // namespace tarvo::zip
