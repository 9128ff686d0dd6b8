#pragma once
// The ZIP archiver. How the program uses it for each archive it writes:
//
//   TZipArchiver zip;                       // one object for every archive
//   zip.Name = "abzpr1";                    // named in its error messages
//   zip.Zip64Mode = TZip64Mode::z64Auto;
//   zip.OnOverallProgress = ...;            // progress bars and the cancel flag (run on this thread)
//   zip.OnFileProgress = ...;
//   zip.OnProcessFileFailure = ...;         // a file or folder that cannot be read; faIgnore skips it
//   zip.OnNotice = ...;                     // a name stored in another form, a damaged entry left out
//   zip.FileName = "/backups/20240102030405Dados.zip";
//   std::filesystem::exists(zip.FileName) ? zip.Open() : zip.Open(TZipOpenMode::zoCreate);
//   zip.BaseDir = "/home/ana/Dados";         // what to add
//   zip.FileMasks = {"*.*"};
//   zip.Options.Recurse = true;
//   zip.Options.StorePath = TZipStorePathMode::spFullPath;
//   zip.AddFromMasks();                     // one update transaction; a cancel leaves the archive as it was
//   zip.Close();                            // also after an error
#include <set>
#include <string>

#include "zip/BaseArchiver.h"

namespace tarvo::zip {

class TZipArchiver : public TBaseArchiver {
public:
    TZipArchiver();

    // Adds the files selected by BaseDir, FileMasks, Options.Recurse, Options.SearchAttr and the exclusion
    // masks as one update transaction: every item is first taken into the directory, then the commit stores
    // them. Native code 13 when no archive is open. Returns normally also when the commit was cancelled or
    // aborted through an event.
    void AddFromMasks();
    // The files the last AddFromMasks found: stored by it, or already in the archive as they are (an entry
    // the overwrite mode keeps). Folders are not counted.
    int FilesFound() const { return filesFound_; }

protected:
    void RecomputeCompressionMethod() override;

private:
    // Puts one collected item into the current directory: a new entry, or the replacement of the entry with
    // the same name (compared without case) when Options.OverwriteMode allows it.
    void AddEntryForFile(const CollectedFile &file);
    // A folder that cannot be listed, or a selected item that cannot be backed up (a FIFO, a link that leads
    // nowhere), goes through the failure event like a file that cannot be read, with the reason; true when the
    // handler asks to look at it again. An abort leaves the collection (CollectionAborted).
    bool CollectionFailure(const std::string &path, const std::string &reason);
    // `name`, or `name` with a suffix " (n)" when another source of this transaction already holds it.
    std::string FreeNameFor(const std::string &name, const std::string &source) const;

    struct CollectionAborted {};
    std::set<std::string> replacedNames_; // names given in place of names with a backslash, this transaction
    int filesFound_ = 0;
};

} // namespace tarvo::zip
