// Storing one entry: local header with placeholders, the data read from the source and deflated block by
// block, then the local header rewritten in place with the CRC and the sizes.
#include <algorithm>
#include <climits>
#include <cstring>
#include <system_error>

#include "zip/BaseArchiver.h"
#include "zip/Compressor.h"
#include "zip/SourceFile.h"

namespace tarvo::zip {
namespace {

// The longest source path the platform opens (the source platform's limit was 259 characters).
constexpr size_t kMaxSourcePath = PATH_MAX - 1;

// Names reach the progress handlers with the platform's separator, which on this platform is the '/' that
// stored names use as well, so they pass unchanged.
const std::string &ForEvents(const std::string &name) {
    return name;
}

FileShare ShareOf(TZipFileShareMode mode) {
    switch (mode) {
    case TZipFileShareMode::smShareDenyNone:
        return {true, true};
    case TZipFileShareMode::smShareDenyWrite:
        return {true, false};
    case TZipFileShareMode::smShareDenyRead:
        return {false, true};
    default:
        return {false, false};
    }
}

} // namespace

bool TBaseArchiver::StoreEntry(int index) {
    RecomputeCompressionMethod();
    TDirItem &item = Directory().Ref(index);
    const TZipProcessOperation operation = item.operation;
    const bool update = operation == TZipProcessOperation::poUpdate;
    const std::string eventName = ForEvents(update ? item.name : item.SourcePath());
    DoFileProgress(eventName, 0.0, operation, TZipProgressPhase::ppStart, cancel_);
    if (cancel_)
        return false;

    std::unique_ptr<FileStream> source;
    std::string openProblem; // why the source could not be opened, when the system's message does not say
    try {
        NameForm form = NameForm::Utf8;
        const std::string name = PrepareStoredName(item, form);

        const bool hasSource = !item.IsFolder();
        if (hasSource && item.SourcePath().size() > kMaxSourcePath)
            throw Error(native::kNameTooLong, {item.SourcePath()});
        const uint64_t offset = stream_->Size();
        const uint64_t finishedBefore = finishedBytes_;
        const uint16_t method = item.header.method;
        const uint16_t methodToUse = item.methodToUse;
        bool changed = false;
        // A source that changed while it was read is read again, from its local header on: the archive is
        // written in order, so nothing after the entry has to move.
        for (int read = 1;; ++read) {
            item.zip64 = false;
            item.dataCrc32 = 0;
            item.header.method = method;
            item.methodToUse = methodToUse;
            platform::FileIdentity before;
            const uint64_t sourceSize = hasSource ? OpenSource(index, source, before, openProblem) : 0;

            stream_->Seek(offset);
            TLocalHead local = BeginLocalHead(item, form, name, hasSource, sourceSize, offset);
            const std::string &head = local.bytes;
            auto finalHeader = [&]() { return FinalLocalHeader(local, item); };

            if (hasSource && pipeline_ && item.storeKey != 0) {
                // The header waits for the data: an entry of one block goes out in one write with its final
                // header.
                bool headerWritten = false;
                const bool stored = CompressPiped(item, head, name.size(), finalHeader, headerWritten, changed);
                if (stored && headerWritten)
                    RewriteLocalHeader(offset, name.size(), finalHeader());
                if (cancel_)
                    return false;
            } else {
                if (!WriteData(head.data(), head.size()))
                    return false;
                if (hasSource) {
                    if (CompressSource(*source, item))
                        RewriteLocalHeader(offset, name.size(), finalHeader());
                    if (cancel_)
                        return false;
                    struct stat after {};
                    changed = !source->Status(after) || before != platform::IdentityFrom(after);
                }
            }
            if (!changed || read == kMaxSourceReads)
                break;
            source.reset();
            finishedBytes_ = finishedBefore;
            stream_->Truncate(offset);
        }
        stream_->Seek(stream_->Size());
        source.reset();
        if (changed)
            DoSourceChanged(update ? item.name : item.SourcePath());
        item.recordable = !changed;
        DoFileProgress(eventName, 100.0, operation, TZipProgressPhase::ppEnd, cancel_);
        return true;
    } catch (const EZipException &e) {
        source.reset();
        if (!stream_) {
            action_ = TZipAction::faAbort;
            return false;
        }
        const std::string failureName = update ? item.name : item.SourcePath();
        const std::string message = openProblem.empty() ? e.what() : std::string(e.what()) + " (" + openProblem + ")";
        DoProcessFileFailure(failureName, operation, e.NativeError(), e.ErrorCode(), message, action_);
        return false;
    }
}

uint64_t TBaseArchiver::OpenSource(int index, std::unique_ptr<FileStream> &source, platform::FileIdentity &before,
                                   std::string &problem) {
    TDirItem &item = Directory().Ref(index);
    if (pipeline_ && item.storeKey != 0) {
        FeedPipeline(index);
        if (item.storeKey == lastBegunKey_)
            pipeline_->Restart(); // stored again from the start
        lastBegunKey_ = item.storeKey;
        uint64_t size = 0;
        const int error = pipeline_->Begin(item.storeKey, size);
        if (error != 0) {
            problem = DescribeSourceProblem(error);
            throw Error(native::kCannotOpenSource, {item.SourcePath()});
        }
        return size;
    }
    try {
        if (TestSeams().beforeOpen)
            TestSeams().beforeOpen(item.SourcePath());
        source = FileStream::Open(item.SourcePath(), FileAccess::Read, ShareOf(Options.ShareMode));
        struct stat st {};
        if (!source->Status(st))
            throw std::system_error(errno, std::generic_category(), "stat");
        if (!IsCollectedFile(st, item.sourceDevice, item.sourceInode))
            throw std::system_error(kReplacedSinceListed, std::generic_category(), "open");
        before = platform::IdentityFrom(st);
        return static_cast<uint64_t>(before.size);
    } catch (const std::system_error &e) {
        problem = DescribeSourceProblem(e.code().value());
        throw Error(native::kCannotOpenSource, {item.SourcePath()});
    }
}

bool TBaseArchiver::CompressSource(Stream &source, TDirItem &item) {
    source.Seek(0);
    uint64_t bytesRead = 0;
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
    const int level = item.compressionLevel;
    const size_t blockSize = BlockSizeForLevel(level);
    const bool deflating = item.methodToUse == kMethodDeflate;
    BlockDeflater deflater;
    const std::string eventName = ForEvents(item.SourcePath());

    // The source is read up to the size it has now: one that keeps growing is not followed for ever (its
    // state after the read tells that it changed).
    const uint64_t size = source.Size();
    currentSize_ = size;
    currentDone_ = 0;
    // The block being read follows the last 32 KiB of the one before, its dictionary.
    BlockBytes input(kDeflateDictionarySize + static_cast<size_t>(std::min<uint64_t>(size, blockSize)));
    size_t dictionary = 0;
    BlockBytes output;
    bool finished = false;
    while (!finished && bytesRead < size) {
        currentDone_ = bytesRead;
        currentSize_ = size;
        DoFileProgress(eventName, static_cast<double>(bytesRead) / static_cast<double>(size) * 100.0, item.operation,
                       TZipProgressPhase::ppProcess, cancel_);
        if (cancel_)
            break;
        DoOverallProgress(OverallPercent(), item.operation, TZipProgressPhase::ppProcess, cancel_);
        if (cancel_)
            break;

        const size_t n = static_cast<size_t>(std::min<uint64_t>(blockSize, size - bytesRead));
        if (input.size() < kDeflateDictionarySize + n)
            input.resize(kDeflateDictionarySize + n);
        uint8_t *block = input.data() + kDeflateDictionarySize;
        if (TestSeams().beforeRead)
            TestSeams().beforeRead(item.SourcePath(), bytesRead);
        if (source.Read(block, n) != n)
            break;
        crc = Crc32(crc, block, n);
        finished = size - bytesRead == n; // the last block closes the deflate stream
        const uint8_t *data = block;
        size_t length = n;
        if (deflating) {
            deflater.Deflate(level, block - dictionary, dictionary, block, n, finished, output);
            data = output.data();
            length = output.size();
            // The next block's dictionary: the tail of this one, moved in front of where it will be read.
            dictionary = std::min(n, kDeflateDictionarySize);
            std::memmove(input.data() + kDeflateDictionarySize - dictionary, block + n - dictionary, dictionary);
        }
        bytesRead += n;
        if (!WriteData(data, length)) {
            bytesRead -= n;
            break;
        }
        item.dataCrc32 = Crc32(item.dataCrc32, data, length);
        compressedSize += length;
    }
    finishedBytes_ += size;
    currentDone_ = 0;

    if (bytesRead == size) {
        const bool always = Zip64Mode == TZip64Mode::z64Always;
        item.header.crc32 = static_cast<uint32_t>(crc);
        item.SetCompressedSize(compressedSize, compressedSize >= kMax32 || always);
        item.SetUncompressedSize(size, size >= kMax32 || always);
        if (item.zip64 && Zip64Mode == TZip64Mode::z64Disabled)
            throw Error(native::kZip64AfterData, {item.SourcePath()});
        if (size == 0)
            item.header.method = item.methodToUse = kMethodStored;
        return true;
    }
    if (cancel_)
        return false;
    throw Error(native::kSourceShort, {std::to_string(size), std::to_string(bytesRead)});
}

std::string TBaseArchiver::PrepareStoredName(TDirItem &item, NameForm &form) {
    const NameEncoding encoding = Encoding();
    form = NameFormOf(item.name, encoding);
    std::string name = form == NameForm::Oem ? encoding.Encode(item.name) : item.name;
    // The central header repeats the very bytes of the local one. An ASCII name is the same bytes in every
    // form, and the directory makes it again from the name: only other names are kept as bytes.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
    item.SetRawName(ascii ? std::string() : name);
    if (form == NameForm::Utf8)
        item.header.flags |= kFlagUtf8;
    else
        item.header.flags &= static_cast<uint16_t>(~kFlagUtf8);
    return name;
}

TBaseArchiver::TLocalHead TBaseArchiver::BeginLocalHead(TDirItem &item, NameForm form, const std::string &name,
                                                        bool hasSource, uint64_t sourceSize, uint64_t offset) {
    const bool always = Zip64Mode == TZip64Mode::z64Always;
    item.SetLocalHeaderOffset(offset, offset >= kMax32 || always);
    const uint16_t version = (item.zip64 || sourceSize >= kMax32) ? kVersion45
                             : Options.OEMFileNames               ? kVersion20
                                                                  : kVersionNoOem;
    item.header.versionNeeded = version;
    // A name kept as its own bytes says so by its host: readers take such names as they are.
    item.header.versionMadeBy = form == NameForm::Bytes ? static_cast<uint16_t>(kHostUnix | (version & 0xFF)) : version;

    TLocalHead head;
    CentralHeader &local = head.local;
    local = item.header;
    local.compressedSize = 0;
    head.zip64 = hasSource && (sourceSize >= kMax32 || always);
    local.uncompressedSize = !hasSource ? 0 : head.zip64 ? kMax32 : static_cast<uint32_t>(sourceSize);
    if (head.zip64)
        item.zip64 = true;
    const bool unicode = UnicodeFilenames && form != NameForm::Bytes;
    const std::string unicodeField = unicode ? EncodeUnicodeNameField(item.name) : std::string();
    local.nameLength = static_cast<uint16_t>(name.size());
    local.extraLength = static_cast<uint16_t>((head.zip64 ? kLocalZip64FieldSize : 0) + unicodeField.size());
    if (item.zip64 && Zip64Mode == TZip64Mode::z64Disabled)
        throw Error(native::kZip64BeforeData, {item.SourcePath()});

    head.nameSize = name.size();
    head.bytes = EncodeLocalHeader(local) + name;
    if (head.zip64)
        head.bytes.append(kLocalZip64FieldSize, '\0');
    head.bytes += unicodeField;
    item.RemoveExtra(kUnicodeNameExtraId);
    item.unicodeNameField = unicode; // the central directory repeats the field
    return head;
}

std::string TBaseArchiver::FinalLocalHeader(TLocalHead &head, const TDirItem &item) const {
    const bool always = Zip64Mode == TZip64Mode::z64Always;
    CentralHeader &local = head.local;
    local.crc32 = item.header.crc32;
    // Readers take the sizes from the local Zip64 field only when both 32-bit fields point there.
    local.compressedSize =
        (head.zip64 || item.header.compressedSize == kMax32 || always) ? kMax32 : item.header.compressedSize;
    // The source may have changed size since it was opened; the header tells what was stored.
    if (!head.zip64)
        local.uncompressedSize = item.header.uncompressedSize;
    if (item.UncompressedSize() == 0)
        local.method = kMethodStored;
    std::string fixed = EncodeLocalHeader(local);
    if (head.zip64)
        fixed += EncodeLocalZip64Field(item.UncompressedSize(), item.CompressedSize());
    return fixed;
}

void TBaseArchiver::RewriteLocalHeader(uint64_t offset, size_t nameSize, const std::string &fixed) {
    stream_->Seek(offset);
    if (stream_->Write(fixed.data(), kLocalHeaderSize) != kLocalHeaderSize)
        throw Error(native::kWriteError);
    if (fixed.size() > kLocalHeaderSize) { // the Zip64 field, right after the name
        stream_->Seek(offset + kLocalHeaderSize + nameSize);
        if (stream_->Write(fixed.data() + kLocalHeaderSize, fixed.size() - kLocalHeaderSize) !=
            fixed.size() - kLocalHeaderSize)
            throw Error(native::kWriteError);
    }
}

bool TBaseArchiver::CompressPiped(TDirItem &item, const std::string &head, size_t nameSize,
                                  const std::function<std::string()> &finalHeader, bool &headerWritten, bool &changed) {
    const std::string eventName = ForEvents(item.SourcePath());
    PipelineBlock block;
    uint64_t lastSize = 0;
    BlockBytes held; // the only block of the entry, written with the final header
    headerWritten = false;
    changed = false;
    auto stop = [&]() {
        pipeline_->Cancel();
        finishedBytes_ += lastSize;
        currentDone_ = 0;
        return false;
    };
    while (pipeline_->NextBlock(block)) {
        currentDone_ = block.offset;
        currentSize_ = lastSize = block.sourceSize;
        DoFileProgress(eventName, static_cast<double>(block.offset) / static_cast<double>(block.sourceSize) * 100.0,
                       item.operation, TZipProgressPhase::ppProcess, cancel_);
        if (!cancel_)
            DoOverallProgress(OverallPercent(), item.operation, TZipProgressPhase::ppProcess, cancel_);
        if (cancel_)
            return stop();
        if (!headerWritten && block.last && block.offset == 0) {
            held = std::move(block.output);
            continue;
        }
        if (!headerWritten) {
            if (!WriteData(head.data(), head.size()))
                return stop();
            headerWritten = true;
        }
        if (!WriteData(block.output.data(), block.output.size()))
            return stop();
        item.dataCrc32 = Crc32(item.dataCrc32, block.output.data(), block.output.size());
    }
    const PipelineOutcome outcome = pipeline_->Finish();
    finishedBytes_ += outcome.sourceSize;
    currentDone_ = 0;
    changed = outcome.changed;
    if (!outcome.complete) {
        // As when the header goes first: what was read stays behind as bytes no directory entry points to.
        if (!headerWritten) {
            std::string partial = head;
            partial.append(held.begin(), held.end());
            if (!WriteData(partial.data(), partial.size()))
                return false;
        }
        throw Error(native::kSourceShort, {std::to_string(outcome.sourceSize), std::to_string(outcome.bytesRead)});
    }
    const bool always = Zip64Mode == TZip64Mode::z64Always;
    item.header.crc32 = outcome.crc32;
    item.SetCompressedSize(outcome.compressedSize, outcome.compressedSize >= kMax32 || always);
    item.SetUncompressedSize(outcome.bytesRead, outcome.bytesRead >= kMax32 || always);
    if (item.zip64 && Zip64Mode == TZip64Mode::z64Disabled)
        throw Error(native::kZip64AfterData, {item.SourcePath()});
    if (outcome.bytesRead == 0)
        item.header.method = item.methodToUse = kMethodStored;
    if (!headerWritten) {
        // One write: the final header, the name and fields, the data.
        std::string entry = head;
        const std::string fixed = finalHeader();
        entry.replace(0, kLocalHeaderSize, fixed, 0, kLocalHeaderSize);
        if (fixed.size() > kLocalHeaderSize)
            entry.replace(kLocalHeaderSize + nameSize, fixed.size() - kLocalHeaderSize, fixed, kLocalHeaderSize);
        entry.append(held.begin(), held.end());
        if (!WriteData(entry.data(), entry.size()))
            return false;
        item.dataCrc32 = Crc32(item.dataCrc32, held.data(), held.size());
    }
    return true;
}

} // namespace tarvo::zip
