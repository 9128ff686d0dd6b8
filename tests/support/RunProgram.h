#pragma once
// Runs a program (no shell) and collects its exit code and output; used to drive the real ZIP readers,
// servers and our own executable from tests.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvo::testing {

struct ProgramResult {
    int exitCode = -1; // -1 when the program could not be started or was killed by a signal
    std::string out;   // standard output
    std::string err;   // standard error
};

// Waits at most `timeout`, then kills the program and returns exitCode -1.
ProgramResult RunProgram(const std::vector<std::string> &argv, const std::filesystem::path &workDir = {},
                         std::chrono::seconds timeout = std::chrono::seconds(300),
                         const std::vector<std::string> &extraEnv = {});

// True when `program` is found on PATH (or is an existing path).
bool HaveProgram(const std::string &program);

// Success when every program is here; otherwise a failure naming each missing one and the Debian package
// (scripts/install-deps.sh) that brings it. A test asserts it: a missing peer fails the test, never skips it.
::testing::AssertionResult ProgramsPresent(const std::vector<std::string> &programs);

} // namespace tarvo::testing
