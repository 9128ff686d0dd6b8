#pragma once
// Text inside the program is UTF-8. The 8-bit code pages appear only at the edges: the data files and the
// log file (Windows-1252) and the names inside ZIP archives (OEM, CP850 by default).
#include <string>
#include <string_view>

namespace tarvo::platform {

enum class CodePage { Windows1252, Cp850 };

// Decodes 8-bit text. Bytes that the code page leaves undefined map to U+FFFD.
std::string ToUtf8(std::string_view bytes, CodePage from);

// Encodes UTF-8 text. Characters the code page cannot hold become '?' and clear *lossless (when given).
std::string FromUtf8(std::string_view utf8, CodePage to, bool *lossless = nullptr);

// Appends one character as UTF-8; a value that is no character (a surrogate, past U+10FFFF) becomes U+FFFD.
void AppendUtf8(std::string &out, char32_t codePoint);

// Number of characters (code points) in UTF-8 text, and its first `count` characters.
size_t Utf8Length(std::string_view utf8);
std::string Utf8Prefix(std::string_view utf8, size_t count);

// Upper case by ToUpperLatin1 (LetterCase.h), character by character; undecodable bytes are kept.
std::string Utf8ToUpper(std::string_view utf8);

} // namespace tarvo::platform
