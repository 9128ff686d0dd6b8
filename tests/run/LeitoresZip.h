#pragma once
// Checks an archive with the real readers: `unzip -t` and Python's zipfile (Debian's own interpreter).
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo::testing {

// The stored names (sorted) after both readers accepted the archive; adds a test failure otherwise.
inline std::vector<std::string> NomesVerificados(const std::string &arquivo) {
    auto unzip = RunProgram({"unzip", "-t", arquivo});
    EXPECT_EQ(unzip.exitCode, 0) << arquivo << "\n" << unzip.out << unzip.err;
    auto py = RunProgram({"/usr/bin/python3", "-c",
                          "import sys, zipfile\n"
                          "z = zipfile.ZipFile(sys.argv[1])\n"
                          "bad = z.testzip()\n"
                          "assert bad is None, bad\n"
                          "print('\\n'.join(z.namelist()))\n",
                          arquivo});
    EXPECT_EQ(py.exitCode, 0) << arquivo << "\n" << py.err;
    std::vector<std::string> nomes;
    std::istringstream linhas(py.out);
    for (std::string l; std::getline(linhas, l);)
        if (!l.empty())
            nomes.push_back(l);
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

} // namespace tarvo::testing
