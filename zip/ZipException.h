#pragma once
// The archiver's error: a message number (`ErrorCode`) from a fixed table, and a detail code (`NativeError`)
// that names the place of failure; several detail codes share one message.
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvo::zip {

// Detail codes raised by this archiver (the numbers are part of its interface).
namespace native {
inline constexpr int kDirGetIndex = 2;
inline constexpr int kDirRefIndex = 3;
inline constexpr int kDirDeleteIndex = 4;
inline constexpr int kDirPutIndex = 1;
inline constexpr int kBadCompressionMode = 5;
inline constexpr int kCopyEntryNotFound = 7;
inline constexpr int kOpenNoFileName = 9;
inline constexpr int kOpenModeNoFileName = 10;
inline constexpr int kOpenModeFileNotFound = 12;
inline constexpr int kArchiveNotOpen = 13;
inline constexpr int kReadOnlyArchive = 32;
inline constexpr int kCannotOpenSource = 33;
inline constexpr int kSourceShort = 34;
inline constexpr int kInvalidArchive = 35;
inline constexpr int kNoZip64EndRecord = 40;
inline constexpr int kZip64AfterData = 41;
inline constexpr int kZip64BeforeData = 43;
inline constexpr int kWriteError = 46;
inline constexpr int kHashPut = 58;
inline constexpr int kHashSetName = 59;
inline constexpr int kNameTooLong = 61;
} // namespace native

class EZipException : public std::runtime_error {
public:
    // `args` fill the message's %s and %d placeholders in order. `componentName` is the archiver's name
    // (empty for errors of the directory list, or when the archiver has no name).
    EZipException(int nativeError, const std::vector<std::string> &args = {}, const std::string &componentName = {});

    int ErrorCode() const { return errorCode_; }
    int NativeError() const { return nativeError_; }

private:
    int errorCode_;
    int nativeError_;
};

// The message number of a detail code (0 for a code without a row) and the message text of a number.
int ErrorCodeOf(int nativeError);
const char *MessageText(int errorCode);

} // namespace tarvo::zip
