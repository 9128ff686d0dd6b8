/*
 * Maps detail codes to message numbers and texts through one table, and builds the exception's
 * message from them. The constructor calls BuildMessage, which resolves the detail code to a
 * message number, takes that number's text, fills its placeholders from the arguments and appends
 * the detail code. The stored ErrorCode comes from a second lookup of the same code, so it always
 * matches the text chosen.
 */
#include "zip/ZipException.h"

#include <cstdio>

namespace tarvo::zip {
namespace {

struct Row {
    int errorCode;
    std::initializer_list<int> natives;
    const char *text;
};

// Each detail code appears in just one row, so the first match ErrorCodeOf finds is the only one.
const Row kTable[] = {
    {1, {1, 2, 3, 4, 7, 16, 21, 24}, "Index out of bounds"},
    {2, {5}, "Invalid compression mode. Mode must be in [0-9] range"},
    {5, {9, 10, 29}, "File name is blank. Specify appropriate file name"},
    {6, {11, 12, 15, 18, 30, 31, 38, 42, 53, 54}, "File \"%s\" not found"},
    {7, {13, 14}, "Archive is not open"},
    {12, {33}, "Cannot open file \"%s\""},
    {16, {32}, "File is open in read-only mode"},
    {17, {34}, "Invalid compressed size, rfs.size = %d, count = %d"},
    {18, {35}, "Invalid archive file."},
    {22, {40}, "Cannot find Zip64 directory end record"},
    {23, {41, 43}, "Cannot compress file '%s'. Zip64 mode is not enabled"},
    {25, {46}, "Write to stream error"},
    {34, {58, 59}, "Hashed list of file names is invalid"},
    {36, {61}, "File name is too long: \r\n\"%s\""},
};

std::string Fill(const char *text, const std::vector<std::string> &args) {
    std::string out;
    size_t next = 0;
    for (const char *p = text; *p; ++p) {
        // Both %s and %d take the next argument as text. A placeholder without an argument
        // vanishes from the output but still uses up its slot.
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            if (next < args.size())
                out += args[next];
            ++next;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string BuildMessage(int nativeError, const std::vector<std::string> &args, const std::string &componentName) {
    std::string message;
    if (!componentName.empty())
        message = componentName + ": ";
    message += Fill(MessageText(ErrorCodeOf(nativeError)), args);
    char code[16];
    // The code is zero-padded to five digits: detail code 35 gives "Invalid archive file. - Native
    // error: 00035".
    std::snprintf(code, sizeof code, "%05d", nativeError);
    return message + " - Native error: " + code;
}

} // namespace

int ErrorCodeOf(int nativeError) {
    for (const Row &row : kTable)
        for (int n : row.natives)
            if (n == nativeError)
                return row.errorCode;
    // No row has message number 0, so MessageText turns an unlisted detail code into "Unknown
    // error".
    return 0;
}

const char *MessageText(int errorCode) {
    for (const Row &row : kTable)
        if (row.errorCode == errorCode)
            return row.text;
    return "Unknown error";
}

EZipException::EZipException(int nativeError, const std::vector<std::string> &args, const std::string &componentName)
    : std::runtime_error(BuildMessage(nativeError, args, componentName)), errorCode_(ErrorCodeOf(nativeError)),
      nativeError_(nativeError) {}

} // namespace tarvo::zip
