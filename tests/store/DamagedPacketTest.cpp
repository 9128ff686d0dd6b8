// Damaged data packets (bytes changed, cut, repeated) never crash the reader: it loads rows or throws
// StoreError. A deterministic stand-in for the fuzzer, run under the sanitizers with the other tests.
#include "store/DataTable.h"
#include "store/FieldLists.h"
#include "store/TableFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <random>

namespace tarvo::store {
namespace {

TEST(DamagedPackets, ReaderLoadsOrThrowsStoreError) {
    const std::string original =
        tarvo::testing::ReadFileBytes(tarvo::testing::SharedDir() / "fixtures" / "original-datafiles" / "Jobs.xml");
    const char specials[] = {'<', '>', '"', '&', ';', '#', '=', ' ', '\0', '\xff', '8', '0', 'T', ':'};
    std::mt19937 random(20240315);
    const TableFileFormat format{"Jobs.xml", {}, {}};
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = original;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = random() % bytes.size();
            switch (random() % 4) {
            case 0:
                bytes[at] = specials[random() % sizeof specials];
                break;
            case 1:
                bytes.resize(at);
                break;
            case 2:
                bytes.erase(at, 1 + random() % 40);
                break;
            default:
                bytes.insert(at, bytes.substr(random() % bytes.size(), 1 + random() % 60));
                break;
            }
        }
        DataTable table(CamposTrabalhos());
        try {
            table.Open(ReadTableBytes(bytes, table, CamposTrabalhos(), format));
            ++loaded;
            for (table.First(); !table.Eof(); table.Next())
                for (const FieldDef &f : table.Fields())
                    (void)table.IsNull(f.name);
        } catch (const StoreError &) {
        }
    }
    EXPECT_GT(loaded, 0); // many small changes leave a readable packet
}

} // namespace
} // namespace tarvo::store
