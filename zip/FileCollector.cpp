#include "zip/FileCollector.h"

#include "platform/RegularFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

#include "zip/PathRules.h"
#include "zip/SourceFile.h"
#include "zip/StoredName.h"
#include "zip/Wildcard.h"

namespace tarvo::zip {
namespace {

constexpr uint32_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kFolder = 0x10, kArchive = 0x20;

// Only one collection runs at a time in the process.
std::mutex &CollectionLock() {
    static std::mutex lock;
    return lock;
}

// A listed or looked-up item: the name and what stat says about it (symbolic links followed).
struct FoundItem {
    std::string name;
    struct stat st {};
};

// Windows-numbered attributes of a regular file or folder: folder 0x10, file 0x20, read-only when the owner
// cannot write, hidden for a name that starts with a dot.
uint32_t AttributesOf(const std::string &name, const struct stat &st) {
    uint32_t attributes = S_ISDIR(st.st_mode) ? kFolder : kArchive;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= kReadOnly;
    if (!name.empty() && name.front() == '.')
        attributes |= kHidden;
    return attributes;
}

// Sockets, pipes and devices have no content to back up (reading a pipe would block the commit); symbolic
// links that lead nowhere neither.
bool IsBackupable(const struct stat &st) {
    return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// An item met in a folder that is not backed up, and why, in the log's words.
struct RefusedItem {
    std::string name;
    std::string reason;
};

// Why an item whose status (links followed) could not be read, or that is neither a regular file nor a folder,
// is left out. `error` is the failed stat's errno, or 0 when `st` holds the status.
std::string RefusalReason(int dirFd, const char *name, int error, const struct stat &st) {
    if (error == 0)
        return "não é um arquivo comum (" + DescribeFileKind(st.st_mode) + ")";
    struct stat link {};
    if (error == ENOENT)
        return fstatat(dirFd, name, &link, AT_SYMLINK_NOFOLLOW) == 0 ? "link simbólico que não leva a nenhum arquivo"
                                                                     : "sumiu depois de listado";
    if (error == ELOOP)
        return "laço de links simbólicos";
    return std::strerror(error);
}

// A folder's listing, sorted by name, with "." and ".." left out: the regular files and folders, and the items
// that cannot be backed up with their reasons.
struct Listing {
    std::vector<FoundItem> items;
    std::vector<RefusedItem> refused;
};

// Lists a folder. A folder that cannot be opened or read lists nothing and sets `error` (0 when listed).
Listing ListFolder(const std::string &folder, int &error) {
    Listing listing;
    error = 0;
    const std::string open = folder.empty() ? std::string(".") : folder;
    DIR *dir = opendir(open.c_str());
    if (!dir) {
        error = errno;
        return listing;
    }
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent *entry = readdir(dir);
        if (!entry) {
            if (errno != 0)
                error = errno;
            break;
        }
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    if (error == 0) {
        if (TestSeams().afterListing)
            TestSeams().afterListing(open);
        const int fd = dirfd(dir);
        for (std::string &name : names) {
            FoundItem item;
            const int statError = fstatat(fd, name.c_str(), &item.st, 0) == 0 ? 0 : errno;
            if (statError != 0 || !IsBackupable(item.st)) {
                listing.refused.push_back({name, RefusalReason(fd, name.c_str(), statError, item.st)});
                continue;
            }
            item.name = std::move(name);
            listing.items.push_back(std::move(item));
        }
    }
    closedir(dir);
    auto byName = [](const auto &a, const auto &b) { return a.name < b.name; };
    std::sort(listing.items.begin(), listing.items.end(), byName);
    std::sort(listing.refused.begin(), listing.refused.end(), byName);
    return listing;
}

// The listing's attribute filter: items with a hidden, system or folder bit that `attrs` lacks are left out;
// the rest are taken when they share a bit with `attrs`, or have no bits and `attrs` has archive, read-only,
// hidden and system.
bool TakenByAttributes(uint32_t attributes, uint32_t attrs) {
    if ((attributes & (kHidden | kSystem | kFolder)) & ~attrs)
        return false;
    if (attributes & attrs)
        return true;
    const uint32_t all = kArchive | kReadOnly | kHidden | kSystem;
    return attributes == 0 && (attrs & all) == all;
}

class Collector {
public:
    Collector(const CollectSettings &settings, const std::function<void(CollectedFile &&)> &sink)
        : settings_(settings), sink_(sink) {}

    void Run() {
        // The exclusion list: the configured masks plus the archive itself, resolved against the current folder.
        exclusions_ = settings_.exclusionMasks;
        if (!settings_.archiveFileName.empty()) {
            const std::string archive = GetFullPath("", settings_.archiveFileName);
            exclusions_.push_back(archive);
            // The archive's journal beside it changes while the archive is written.
            exclusions_.push_back(archive + ".journal");
            exclusions_.push_back(archive + ".journal.new");
            struct stat st {};
            if (stat(archive.c_str(), &st) == 0) {
                archiveDev_ = st.st_dev;
                archiveIno_ = st.st_ino;
                haveArchiveId_ = true;
            }
        }
        base_ = GetFullPath(settings_.baseDir);
        collectionTime_ = platform::SystemClock().Now();
        for (const std::string &mask : settings_.fileMasks)
            if (!mask.empty())
                SearchMask(base_, mask, settings_.recurse);
    }

private:
    bool Excluded(const std::string &fullPath, bool isFolder) const {
        for (const std::string &mask : exclusions_)
            if (MatchesMaskList(fullPath, mask, isFolder, base_, settings_.baseDir))
                return true;
        return false;
    }

    void SearchMask(const std::string &folder, const std::string &mask, bool recurse) {
        const SearchPath resolved = ResolveSearchPath(mask, folder);
        const std::string &path = resolved.path;

        // One named item: no listing, no descent.
        if (path == mask && !HasWildcards(path)) {
            const std::string itemPath = ExcludeTrailingSlash(path);
            FoundItem item;
            item.name = ExtractFileName(itemPath);
            for (;;) {
                if (stat(itemPath.c_str(), &item.st) == 0) {
                    if (!IsBackupable(item.st))
                        Refuse(itemPath, RefusalReason(AT_FDCWD, itemPath.c_str(), 0, item.st));
                    else if (TakenByAttributes(AttributesOf(item.name, item.st), settings_.searchAttr))
                        ProcessFound(item, ExtractFilePath(itemPath));
                    return;
                }
                // A named file that is missing is a mask matching nothing (a link that leads nowhere is not
                // missing); one that cannot be reached (a folder on its way without permission, a path too
                // long, a loop of links) is a failure to report.
                const int error = errno;
                struct stat link {};
                if (error == ENOENT && lstat(itemPath.c_str(), &link) == 0) {
                    Refuse(itemPath, RefusalReason(AT_FDCWD, itemPath.c_str(), error, link));
                    return;
                }
                if (error == ENOENT || error == ENOTDIR || !settings_.folderFailure ||
                    !settings_.folderFailure(itemPath, error))
                    return;
            }
        }

        const std::string listed = ExtractFilePath(path);
        const std::string pattern = ExtractFileName(path);
        const Listing listing = List(listed);
        const std::vector<FoundItem> &items = listing.items;
        const uint32_t fileAttrs = settings_.searchAttr & ~kFolder;
        for (const FoundItem &item : items) {
            if (S_ISDIR(item.st.st_mode) || !TakenByAttributes(AttributesOf(item.name, item.st), fileAttrs))
                continue;
            if (MatchesWildcard(item.name, pattern, true))
                ProcessFound(item, listed);
        }
        // What the mask selects but cannot be backed up is named, never passed over in silence.
        for (const RefusedItem &refused : listing.refused)
            if (MatchesWildcard(refused.name, pattern, true))
                Refuse(IncludeTrailingSlash(GetFullPath(listed)) + refused.name, refused.reason);

        const bool folderBit = (settings_.searchAttr & kFolder) != 0;
        if (!folderBit && !recurse)
            return;
        std::string f = listed;
        if (resolved.plain && GetFullPath(f).find(folder) == std::string::npos)
            f = IncludeTrailingSlash(folder);
        const std::vector<FoundItem> folders = f == listed ? std::vector<FoundItem>() : List(f).items;
        for (const FoundItem &item : f == listed ? items : folders) {
            if (!S_ISDIR(item.st.st_mode))
                continue;
            const std::string sub = f + item.name;
            if (Excluded(sub, true))
                continue;
            if (!EnterFolder(item.st))
                continue; // a link back to a folder being descended: once is enough
            if (folderBit && (MatchesWildcard(sub, path, true) || MatchesWildcard(sub + ".", path, true))) {
                if (!ProcessFound(item, f))
                    SearchMask(sub, ExtractFileName(mask), true);
            } else if (recurse) {
                if (mask.find('/') != std::string::npos) {
                    if (HasWildcards(mask))
                        SearchMask(sub, ExtractFileName(path), true);
                } else {
                    SearchMask(sub, mask, true);
                }
            }
            LeaveFolder();
        }
    }

    // ListFolder, with a folder that cannot be listed reported (and listed again when the handler asks). A
    // folder that does not exist lists nothing, as a mask that matches nothing, unless it was met while
    // descending: then it went away during the collection.
    Listing List(const std::string &folder) {
        for (;;) {
            int error = 0;
            Listing listing = ListFolder(folder, error);
            const bool missing = error == ENOENT || error == ENOTDIR;
            if (error == 0 || (missing && ancestors_.empty()) || !settings_.folderFailure ||
                !settings_.folderFailure(IncludeTrailingSlash(folder.empty() ? GetFullPath("") : folder), error))
                return listing;
        }
    }

    void Refuse(const std::string &path, const std::string &reason) {
        if (settings_.itemRefused && !Excluded(path, false))
            settings_.itemRefused(path, reason);
    }

    // Returns true when the item was excluded.
    bool ProcessFound(const FoundItem &item, const std::string &folderPart) {
        const bool isFolder = S_ISDIR(item.st.st_mode);
        std::string full = IncludeTrailingSlash(GetFullPath(folderPart)) + item.name;
        if (isFolder)
            full = IncludeTrailingSlash(full);
        if (Excluded(full, isFolder))
            return true;
        if (haveArchiveId_ && !isFolder && item.st.st_dev == archiveDev_ && item.st.st_ino == archiveIno_)
            return true; // the archive reached under another name (a link)
        if (settings_.confirmProcessFile && !settings_.confirmProcessFile(full))
            return false;
        AddEntryForFile(full, item, isFolder);
        return false;
    }

    void AddEntryForFile(const std::string &full, const FoundItem &item, bool isFolder) {
        CollectedFile file;
        file.source = full;
        file.isFolder = isFolder;
        file.storedName = BuildStoredName(full, base_, settings_.storePath, &file.backslashReplaced);
        if (file.storedName.empty())
            return; // the root folder itself has no name to store
        if (isFolder && file.storedName.back() != '/')
            file.storedName.push_back('/');
        file.attributes = AttributesOf(item.name, item.st);
        file.unixMode = static_cast<uint32_t>(item.st.st_mode);
        file.device = static_cast<uint64_t>(item.st.st_dev);
        file.inode = static_cast<uint64_t>(item.st.st_ino);
        const platform::FileIdentity identity = platform::IdentityFrom(item.st);
        file.modifiedNs = identity.modifiedNs;
        file.changedNs = identity.changedNs;
        if (settings_.storeFile) {
            std::string shown = file.storedName;
            std::replace(shown.begin(), shown.end(), '/', '\\');
            std::string comment;
            settings_.storeFile(shown, file.attributes, comment, full);
            std::replace(shown.begin(), shown.end(), '\\', '/');
            file.storedName = shown;
        }
        file.size = isFolder ? 0 : static_cast<uint64_t>(item.st.st_size);
        file.modified = collectionTime_;
        if (!isFolder) {
            const platform::TDateTime mtime =
                platform::FromTimeT(item.st.st_mtim.tv_sec, static_cast<int>(item.st.st_mtim.tv_nsec / 1000000));
            const platform::DateParts parts = platform::DecodeDateTime(mtime);
            if (parts.year >= 1980 && parts.year <= 2107)
                file.modified = mtime;
        }
        file.dosDateTime = platform::ToDosDateTime(file.modified);
        for (const std::string &mask : settings_.noCompressionMasks)
            if (MatchesMaskList(full, mask, isFolder, base_, settings_.baseDir)) {
                file.noCompression = true;
                break;
            }
        sink_(std::move(file));
    }

    bool EnterFolder(const struct stat &st) {
        for (const auto &[dev, ino] : ancestors_)
            if (dev == st.st_dev && ino == st.st_ino)
                return false;
        ancestors_.emplace_back(st.st_dev, st.st_ino);
        return true;
    }
    void LeaveFolder() { ancestors_.pop_back(); }

    const CollectSettings &settings_;
    const std::function<void(CollectedFile &&)> &sink_;
    std::vector<std::string> exclusions_;
    std::string base_;
    platform::TDateTime collectionTime_ = 0;
    std::vector<std::pair<dev_t, ino_t>> ancestors_;
    bool haveArchiveId_ = false;
    dev_t archiveDev_ = 0;
    ino_t archiveIno_ = 0;
};

} // namespace

void CollectFiles(const CollectSettings &settings, const std::function<void(CollectedFile &&)> &sink) {
    std::lock_guard guard(CollectionLock());
    Collector(settings, sink).Run();
}

std::vector<CollectedFile> CollectFiles(const CollectSettings &settings) {
    std::vector<CollectedFile> files;
    CollectFiles(settings, [&](CollectedFile &&file) { files.push_back(std::move(file)); });
    return files;
}

bool ShouldReplaceEntry(TZipOverwriteMode mode, uint32_t fileDosTime, uint32_t entryDosTime,
                        const std::function<bool()> &prompt) {
    switch (mode) {
    case TZipOverwriteMode::omAlways:
        return true;
    case TZipOverwriteMode::omNever:
        return false;
    case TZipOverwriteMode::omIfNewer:
        return fileDosTime > entryDosTime;
    case TZipOverwriteMode::omIfOlder:
        return fileDosTime < entryDosTime;
    case TZipOverwriteMode::omPrompt:
        return prompt ? prompt() : true;
    }
    return true;
}

} // namespace tarvo::zip
