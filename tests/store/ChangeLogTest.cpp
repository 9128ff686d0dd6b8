// Resolving a packet's change log into its current rows.
#include "store/DataPacket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::store {
namespace {

std::string PacketOf(const std::string &changeLog, const std::string &rows) {
    std::string params = changeLog.empty() ? "<PARAMS/>" : "<PARAMS CHANGE_LOG=\"" + changeLog + "\"/>";
    return "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
           "<FIELD attrname=\"id\" fieldtype=\"i4\"/><FIELD attrname=\"v\" fieldtype=\"string\" WIDTH=\"20\"/>"
           "</FIELDS>" +
           params + "</METADATA><ROWDATA>" + rows + "</ROWDATA></DATAPACKET>";
}

// "id=v" for every current row.
std::vector<std::string> Current(const std::string &changeLog, const std::string &rows) {
    std::vector<std::string> out;
    for (const PacketRow &r : ReadDataPacket(PacketOf(changeLog, rows)).rows)
        out.push_back(r[0].value_or("-") + "=" + r[1].value_or("-"));
    return out;
}

using Rows = std::vector<std::string>;

TEST(ChangeLog, ResolvesInsertsModificationsAndDeletions) {
    struct Case {
        const char *name;
        std::string log;
        std::string rows;
        Rows expected;
    };
    const Case cases[] = {
        {"base rows only", "", R"(<ROW id="1" v="a"/><ROW id="2"/>)", Rows{"1=a", "2=-"}},
        {"insert then modify keeps the position", "1 0 4 2 0 4 3 1 8",
         R"(<ROW RowState="4" id="1" v="a"/><ROW RowState="4" id="2" v="b"/><ROW RowState="8" v="A"/>)",
         Rows{"1=A", "2=b"}},
        {"chain of modifications", "1 0 4 2 1 8 3 2 8",
         R"(<ROW RowState="4" id="1" v="a"/><ROW RowState="8" v="x"/><ROW RowState="8" id="7"/>)", Rows{"7=x"}},
        {"deleting an inserted row", "1 0 4 2 0 4 3 1 2",
         R"(<ROW RowState="4" id="1"/><ROW RowState="4" id="2"/><ROW RowState="2" id="1"/>)", Rows{"2=-"}},
        {"deleting a modified row through its modification", "1 0 4 2 1 8 3 2 2",
         R"(<ROW RowState="4" id="1"/><ROW RowState="8" v="x"/><ROW RowState="2"/>)", Rows{}},
        {"base row deleted", "2 0 2", R"(<ROW id="1"/><ROW RowState="2" id="2"/><ROW id="3"/>)", Rows{"1=-", "3=-"}},
        {"original and modified values of a base row", "2 1 8",
         R"(<ROW RowState="1" id="1" v="old"/><ROW RowState="8" v="new"/><ROW id="2"/>)", Rows{"1=new", "2=-"}},
        {"without a log a modification applies to the row before it", "",
         R"(<ROW RowState="1" id="1" v="old"/><ROW RowState="8" v="new"/><ROW RowState="2" id="9"/>)", Rows{"1=new"}},
        {"groups naming no row are ignored", "9 1 8 1 0 4 0 0 2", R"(<ROW RowState="4" id="1"/>)", Rows{"1=-"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Current(c.log, c.rows), c.expected) << c.name;
}

TEST(ChangeLog, LongHistoryOfOneRow) {
    // A year of reschedules: every modification changes the one before it.
    const int n = 20000;
    std::string log = "1 0 4", rows = R"(<ROW RowState="4" id="1" v="0"/>)";
    for (int i = 2; i <= n; ++i) {
        log.append(" ").append(std::to_string(i)).append(" ").append(std::to_string(i - 1)).append(" 8");
        rows.append(R"(<ROW RowState="8" v=")").append(std::to_string(i)).append(R"("/>)");
    }
    EXPECT_EQ(Current(log, rows), Rows{"1=" + std::to_string(n)});
}

} // namespace
} // namespace tarvo::store
