// The store protects passwords with a per-user key kept under $XDG_CONFIG_HOME; the tests use a key folder of
// their own so they never touch the real user's key.
#include "support/TempDir.h"

#include <cstdlib>

namespace {

struct SecretKeyFolder {
    tarvo::testing::TempDir dir;
    SecretKeyFolder() { setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); }
};

const SecretKeyFolder keyFolder;

} // namespace
