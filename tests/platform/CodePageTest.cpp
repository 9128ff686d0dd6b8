/*
 * Tests text conversion between UTF-8 and two single-byte code pages, and the UTF-8 helpers built
 * beside it. Each of the 256 bytes of each page is checked against iconv, then converted back and
 * checked for a lossless round trip. Known words, the '?' replacement for characters a page cannot
 * hold, counting and cutting by character and Latin upper-casing are each tested on fixed cases.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

using namespace tarvo::platform;

namespace {

// The system's own converter as the reference for one byte; U+FFFD where it refuses the byte.
std::string ReferenceUtf8(unsigned char byte, const char *codePage) {
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    char in[1] = {static_cast<char>(byte)};
    char out[8];
    char *inPtr = in;
    char *outPtr = out;
    size_t inLeft = 1, outLeft = sizeof out;
    // iconv advances outPtr past the bytes it wrote, so the string built from out to outPtr holds
    // exactly the converted character.
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return "\xEF\xBF\xBD";
    return std::string(out, outPtr);
}

struct PageCase {
    CodePage page;
    const char *iconvName;
};

// gtest uses this to name a failing parameter by its iconv name instead of dumping the struct's
// bytes.
void PrintTo(const PageCase &c, std::ostream *os) {
    *os << c.iconvName;
}

class CodePageTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(CodePageTable, EveryByteMatchesTheSystemConverterAndRoundTrips) {
    const auto [page, iconvName] = GetParam();
    ASSERT_FALSE(ReferenceUtf8('A', iconvName).empty())
        << "iconv lacks " << iconvName << " (glibc's converters, Debian package libc6)";
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = ToUtf8(byte, page);
        EXPECT_EQ(utf8, ReferenceUtf8(static_cast<unsigned char>(b), iconvName)) << "byte " << b;
        // A byte that decodes to the replacement character has no way back, so its round trip is
        // skipped.
        if (utf8 == "\xEF\xBF\xBD")
            continue;
        bool lossless = false;
        EXPECT_EQ(FromUtf8(utf8, page, &lossless), byte) << "byte " << b;
        EXPECT_TRUE(lossless);
    }
}

// The name generator gives readable instance names such as
// Pages/CodePageTable.EveryByteMatchesTheSystemConverterAndRoundTrips/CP1252.
INSTANTIATE_TEST_SUITE_P(Pages, CodePageTable,
                         ::testing::Values(PageCase{CodePage::Windows1252, "CP1252"},
                                           PageCase{CodePage::Cp850, "CP850"}),
                         [](const auto &info) { return std::string(info.param.iconvName); });

TEST(CodePage, KnownTexts) {
    EXPECT_EQ(FromUtf8("Ação €", CodePage::Windows1252), "A\xE7\xE3o \x80");
    EXPECT_EQ(FromUtf8("Ação", CodePage::Cp850), "A\x87\xC6o");
    EXPECT_EQ(ToUtf8("Relat\xF3rio", CodePage::Windows1252), "Relatório");
    EXPECT_EQ(ToUtf8("\x80", CodePage::Cp850), "Ç");
}

TEST(CodePage, CharactersOutsideThePageBecomeQuestionMarks) {
    struct Case {
        std::string utf8;
        CodePage page;
        std::string bytes;
    } cases[] = {
        {"preço 10€", CodePage::Cp850, "pre\x87o 10?"}, // no euro in CP850
        {"日本", CodePage::Windows1252, "??"},
        {"a\xFF"
         "b",
         CodePage::Windows1252, "a?b"},                 // malformed UTF-8
        {"\xC3", CodePage::Windows1252, "?"},           // cut sequence
        {"\xED\xA0\x80", CodePage::Windows1252, "???"}, // surrogate
    };
    for (const auto &c : cases) {
        // lossless starts true so that the check proves FromUtf8 sets it false.
        bool lossless = true;
        EXPECT_EQ(FromUtf8(c.utf8, c.page, &lossless), c.bytes) << c.utf8;
        EXPECT_FALSE(lossless) << c.utf8;
    }
}

TEST(CodePage, CountsAndCutsCharactersNotBytes) {
    EXPECT_EQ(Utf8Length(""), 0u);
    // Five characters in ten bytes: a is 1 byte, ç and ã are 2 each, o is 1 and the emoji is 4.
    EXPECT_EQ(Utf8Length("ação😀"), 5u);
    EXPECT_EQ(Utf8Prefix("ação😀x", 5), "ação😀");
    // Two characters come out as three bytes, "aç".
    EXPECT_EQ(Utf8Prefix("ação", 2), "aç");
    // A count past the end returns the whole string.
    EXPECT_EQ(Utf8Prefix("ab", 10), "ab");
}

TEST(CodePage, UpperCaseInTheLatinRange) {
    // ß, ÷ and µ are expected unchanged, while ÿ does become Ÿ.
    const std::pair<std::string, std::string> cases[] = {
        {"/autorun", "/AUTORUN"}, {"/AutoRun", "/AUTORUN"}, {"ação é ü", "AÇÃO É Ü"}, {"ÿ", "Ÿ"},
        {"ß÷µ", "ß÷µ"},           {"*.txt", "*.TXT"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Utf8ToUpper(in), out) << in;
}

} // namespace
