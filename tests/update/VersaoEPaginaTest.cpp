// The version comparison and the information page's format.
#include "update/ComparacaoVersao.h"
#include "update/PaginaInformacao.h"

#include <gtest/gtest.h>

using namespace tarvo::update;

namespace {

// One case: the version read from the page, the running version, and the expected sign of the
// comparison.
struct CasoVersao {
    const char *pagina;
    const char *atual;
    int esperado; // sign of CompararVersoes(pagina, atual)
};

TEST(ComparacaoVersao, PartsAreComparedAsNumbersFromTheLeft) {
    // From these cases: missing parts count as 0, and leading zeros are ignored. A part that is
    // not all digits, such as "x", "2b", "-1" or " 3", reads as 0. Digit strings longer than any
    // integer still compare by value.
    const CasoVersao casos[] = {
        {"1.4.3.2", "1.4.3.2", 0},
        {"1.4.10.0", "1.4.9.5", 1},
        {"1.4.9.5", "1.4.10.0", -1},
        {"2.0.0.0", "1.99.99.99", 1},
        {"1.4.3.10", "1.4.3.9", 1},
        {"1.4", "1.4.0.0", 0},
        {"1.4.0.1", "1.4", 1},
        {"1.4.x.1", "1.4.0.1", 0},
        {"1.4.3.2b", "1.4.3.0", 0},
        {"01.004.3.2", "1.4.3.2", 0},
        {"", "0.0.0.0", 0},
        {"1.4.3.-1", "1.4.3.0", 0},
        {"1.4.3.99999999999999999999999", "1.4.3.99999999999999999999998", 1},
        {"1.4.3. 3", "1.4.3.0", 0},
    };
    for (const auto &c : casos) {
        const int r = CompararVersoes(c.pagina, c.atual);
        // Only the sign is checked, because CompararVersoes may return any magnitude. (r > 0) - (r
        // < 0) maps it onto -1, 0 or 1.
        EXPECT_EQ((r > 0) - (r < 0), c.esperado) << c.pagina << " vs " << c.atual;
        // VersaoMaisNova must be true exactly when the page's version is greater, and false for
        // equal ones.
        EXPECT_EQ(VersaoMaisNova(c.pagina, c.atual), c.esperado > 0) << c.pagina << " vs " << c.atual;
    }
}

TEST(PaginaInformacao, TagsAreReadLineByLine) {
    const std::string valorLongo(300, 'v');
    // Each line is read on its own. The line must start with "<META NAME=" in capitals, while
    // CONTENT may be in any case. A trailing "\r" is dropped.
    const std::string pagina = "<html>\n"
                               "<META NAME=\"mxProduct\" CONTENT=\"Tarvo Backup\">\r\n"
                               "<META NAME=\"mxVersion\" content=\"1.4.3.3\">\n"
                               "<META NAME=\"mxDownload\" CoNtEnT=\"http://h/TarvoBackup\">\n"
                               "<meta name=\"mxAuthor\" content=\"ignored: not in capitals\">\n"
                               "<META NAME=\"mxRunParameters\" CONTENT=\"\">\n"
                               "<META NAME=\"mxEmail\" CONTENT=\"" +
                               valorLongo +
                               "\">\n"
                               "<META NAME=\"mxClientSideName\">\n"
                               "<META NAME=\"mxVersion\" CONTENT=\"1.4.3.4\">\n"
                               "<META NAME=\"CONTENT=\" CONTENT=\"after the name\">\n"
                               "<META NAME=\"mxRedirection\" CONTENT=\"no closing quote";
    const TagsPagina tags = LerTagsPagina(pagina);
    EXPECT_EQ(tags.at(kTagProduto), "Tarvo Backup");
    // When a name appears twice, the value from the later line replaces the earlier one.
    EXPECT_EQ(tags.at(kTagVersao), "1.4.3.4"); // the later line wins
    EXPECT_EQ(tags.at(kTagDownload), "http://h/TarvoBackup");
    // The lowercase "<meta name=" line is skipped entirely.
    EXPECT_EQ(tags.count(kTagAutor), 0u);
    EXPECT_EQ(tags.at(kTagParametros), "");
    // The 300-character value is cut to its first 255 characters.
    EXPECT_EQ(tags.at(kTagEmail), valorLongo.substr(0, 255));
    EXPECT_EQ(tags.count(kTagNomeCliente), 0u); // a line without CONTENT= holds no value
    // A name that itself contains "CONTENT=" still gets the value that follows it on the line.
    EXPECT_EQ(tags.at("CONTENT="), "after the name");
    // Without a closing quote, the value runs to the end of the page.
    EXPECT_EQ(tags.at(kTagRedirecionamento), "no closing quote");
}

} // namespace
