// attributes_test.cpp - label attributes from real dBase tables through the catalog.
#include <gtest/gtest.h>

#include <cstring>

#include "superficies/attributes.h"
#include "testsupport/dbf_fixture.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

// Columns of the parcel table as (name, dBase type, width), with REGISTRO first; RUSTICA is 14
// wide, so its value comes back blank-padded to 14, and PARCELA holds at most three digits.
const std::vector<FieldDef> kFields = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5},  {"PARCELA", 'N', 3},
                                       {"EJE_VIA", 'N', 5},   {"NPOLICIA", 'C', 5}, {"DUPLICADO", 'C', 1},
                                       {"RUSTICA", 'C', 14}};

// A database directory and the table access of one run over it.
struct Db {
    // The database directory; reset_table_access takes its path, and each test writes CATDBS.DBF
    // and its tables into it.
    TempDir d;
    // Collects every message the load shows, so a test can compare them with what it expects.
    RecordingFrontEnd fe;
    Hooks hooks{&fe};
    // Keeps the open table and its table number between loads of one Db, so loading the same
    // number again reuses that table without walking the catalog.
    TableAccess access;
    // Filled by each load; when the references reach no record, atr is 0, manzana and parcel_code
    // are empty and duplicate is a blank.
    LabelAttributes a;
    // Room for 255 twelve-byte references, as many as the 8-bit ref_count can count.
    unsigned char refs[255 * 12];

    // urban selects how the parcel code is built: two characters such as "07" in an urban job,
    // five digits such as "00007" in a rural one.
    explicit Db(bool urban = true) { reset_table_access(access, d.path, urban); }

    // Loads the attributes of a label with these (table, record) references.
    bool load(const std::vector<std::pair<int, int>>& rs) {
        // Only ref_count and refs are set below; the rest of the element stays zero.
        Element e{};
        // Zeroing the whole buffer leaves bytes 6 to 11 of every reference at zero and drops the
        // references of an earlier load.
        std::memset(refs, 0, sizeof refs);
        for (std::size_t i = 0; i < rs.size(); ++i) {
            // Each reference takes 12 bytes: the table number as a little-endian 16-bit value at
            // offset 0, and the record number as a little-endian 32-bit value at offset 2.
            unsigned char* p = refs + 12 * i;
            // A negative table number wraps to a large unsigned one; for example, -3 becomes
            // 65533, which the load passes over.
            auto t = static_cast<std::uint16_t>(rs[i].first);
            auto r = static_cast<std::uint32_t>(rs[i].second);
            p[0] = t & 0xFF, p[1] = t >> 8;
            // Record 1 gives the bytes 01 00 00 00, low byte first.
            for (int k = 0; k < 4; ++k) p[2 + k] = static_cast<unsigned char>(r >> (8 * k));
        }
        e.ref_count = static_cast<std::uint8_t>(rs.size());
        e.refs = refs;
        // Returns false when a referenced table cannot be reached; the attributes are then read
        // from a and the messages from fe.
        return load_label_attributes(access, hooks, e, a);
    }
};

// A parcel-table row in kFields order, with REGISTRO as text and every later field blank unless
// given.
std::vector<std::string> row(int registro, std::string manzana, std::string parcela = "", std::string eje = "",
                             std::string npol = "", std::string dup = "", std::string rustica = "") {
    return {std::to_string(registro), manzana, parcela, eje, npol, dup, rustica};
}

}  // namespace

// Each case puts one record in table 2 and checks how each field's text becomes an attribute.
// Blanks before MANZANA become zeros ("   45" gives "00045"), while trailing blanks stay. A
// PARCELA past 99 takes a tens letter that skips I, O and W: 105 gives "A5", 300 gives "X0" and
// 329 gives "Z9". 330 is clamped to "Z9", with a message in urban jobs only.
TEST(LabelAttributes, FieldValues) {
    struct Case {
        const char* name;
        std::vector<std::string> values;  // MANZANA, PARCELA, EJE_VIA, NPOLICIA, DUPLICADO, RUSTICA
        bool urban;
        const char *manzana, *code;
        long parcela, eje, npol;
        char dup;
        const char* rustica;
        std::vector<std::string> messages;
    } cases[] = {
        {"leading blanks of MANZANA", {"   45", "7", "123", "12B", "", ""}, true, "00045", "07", 7, 123, 12, 'B', "", {}},
        {"trailing blanks kept", {"45", "7", "", "", "", ""}, true, "45   ", "07", 7, 0, 0, ' ', "", {}},
        {"blank MANZANA", {"", "", "", "", "", ""}, true, "00000", "00", 0, 0, 0, ' ', "", {}},
        {"rural parcel code", {"45", "7", "", "", "", ""}, false, "45   ", "00007", 7, 0, 0, ' ', "", {}},
        {"NPOLICIA blank then letter", {"1", "1", "", "12 b", "", ""}, true, "1    ", "01", 1, 0, 12, 'B', "", {}},
        {"NPOLICIA digits only", {"1", "1", "", "7", "", ""}, true, "1    ", "01", 1, 0, 7, ' ', "", {}},
        {"DUPLICADO after NPOLICIA decides", {"1", "1", "", "12B", "c", ""}, true, "1    ", "01", 1, 0, 12, 'C', "", {}},
        {"blank DUPLICADO leaves the letter", {"1", "1", "", "12B", " ", ""}, true, "1    ", "01", 1, 0, 12, 'B', "", {}},
        {"letter outside ASCII in code page 850", {"1", "1", "", "3\xA4", "", ""}, true, "1    ", "01", 1, 0, 3, '\xA5', "",
         {}},
        {"tens letter", {"1", "105", "", "", "", ""}, true, "1    ", "A5", 105, 0, 0, ' ', "", {}},
        {"no I", {"1", "180", "", "", "", ""}, true, "1    ", "J0", 180, 0, 0, ' ', "", {}},
        {"no O and W", {"1", "300", "", "", "", ""}, true, "1    ", "X0", 300, 0, 0, ' ', "", {}},
        {"highest letter", {"1", "329", "", "", "", ""}, true, "1    ", "Z9", 329, 0, 0, ' ', "", {}},
        {"above 329", {"1", "330", "", "", "", ""}, true, "1    ", "Z9", 330, 0, 0, ' ', "", {"Error parcela 330 > 329\n"}},
        {"above 329 in a rural job", {"1", "330", "", "", "", ""}, false, "1    ", "00330", 330, 0, 0, ' ', "", {}},
        {"RUSTICA as stored", {"1", "1", "", "", "", "12A00100001"}, false, "1    ", "00001", 1, 0, 0, ' ',
         "12A00100001", {}},
    };
    // A fresh Db per case, so no open table or attribute carries over from the case before.
    for (const auto& c : cases) {
        Db db(c.urban);
        // REGISTRO 1 goes first; it is the key that the load's reference {2, 1} asks for.
        std::vector<std::string> r = {"1"};
        r.insert(r.end(), c.values.begin(), c.values.end());
        // The catalog maps table number 2 to the name PARCELAS, which the load reaches as
        // PARCELAS.DBF.
        db.d.write("CATDBS.DBF", dbf_catalog({{2, "PARCELAS"}}));
        db.d.write("PARCELAS.DBF", dbf_table_of(kFields, {r}));
        ASSERT_TRUE(db.load({{2, 1}})) << c.name;
        EXPECT_STREQ(db.a.manzana, c.manzana) << c.name;
        EXPECT_STREQ(db.a.parcel_code, c.code) << c.name;
        EXPECT_EQ(db.a.parcela, c.parcela) << c.name;
        EXPECT_EQ(db.a.eje_via, c.eje) << c.name;
        EXPECT_EQ(db.a.npolicia, c.npol) << c.name;
        EXPECT_EQ(db.a.duplicate, c.dup) << c.name;
        // RUSTICA keeps the blanks that pad it to its 14 characters.
        std::string rustica(c.rustica);
        // The expected RUSTICA is padded with blanks to the field's 14 characters before the
        // comparison.
        rustica.resize(14, ' ');
        EXPECT_EQ(db.a.rustica, rustica) << c.name;
        // atr counts the records found, here the single one.
        EXPECT_EQ(db.a.atr, 1) << c.name;
        EXPECT_EQ(db.fe.messages, c.messages) << c.name;
    }
}

// Lower-case field names still match. Whichever of NPOLICIA and DUPLICADO comes later in the
// record decides the letter. Record 2's NPOLICIA "12" carries no letter, so DUPLICADO's 'c'
// stands, as 'C'.
TEST(LabelAttributes, LaterOfNPoliciaAndDuplicadoDecides) {
    // Fields in another order and in lower case: the later field decides the letter.
    std::vector<FieldDef> f = {{"REGISTRO", 'N', 10}, {"duplicado", 'C', 1}, {"npolicia", 'C', 5}, {"manzana", 'C', 5}};
    Db db;
    db.d.write("CATDBS.DBF", dbf_catalog({{2, "parcelas"}}));
    db.d.write("parcelas.dbf", dbf_table_of(f, {{"1", "c", "12B", "7"}, {"2", "c", "12", "7"}}));
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_EQ(db.a.duplicate, 'B');
    EXPECT_EQ(db.a.npolicia, 12);
    // "7" in a five-wide character field keeps its trailing blanks and gets no zeros.
    EXPECT_STREQ(db.a.manzana, "7    ");
    ASSERT_TRUE(db.load({{2, 2}}));
    EXPECT_EQ(db.a.duplicate, 'C');
}

// Checks which references are read, how several records combine, and which keys find no record.
TEST(LabelAttributes, ReferencesAndRecords) {
    Db db;
    std::vector<FieldDef> streets = {{"REGISTRO", 'N', 10}, {"EJE_VIA", 'N', 5}};
    // A catalog name may already end in .DBF; table 3 is a street table holding only REGISTRO and
    // EJE_VIA.
    db.d.write("CATDBS.DBF", dbf_catalog({{2, "PARCELAS.DBF"}, {3, "CALLES"}}));
    // Keys 1, 2 and 4, which leaves a gap at 3.
    db.d.write("PARCELAS.DBF",
               dbf_table_of(kFields, {row(1, "00012", "5", "77", "3"), row(2, "00013", "6"), row(4, "00014", "8")}));
    db.d.write("CALLES.DBF", dbf_table_of(streets, {{"1", "4321"}}));

    // Code references, table 0 and negative numbers are passed over.
    ASSERT_TRUE(db.load({{1, 1}, {0, 1}, {-3, 1}}));
    EXPECT_EQ(db.a.atr, 0);
    EXPECT_STREQ(db.a.manzana, "");
    EXPECT_STREQ(db.a.parcel_code, "");
    EXPECT_EQ(db.a.duplicate, ' ');

    // Two records: both count, the later overrides field by field; a table
    // without a field leaves that attribute as it was.
    ASSERT_TRUE(db.load({{2, 1}, {2, 2}, {3, 1}}));
    // MANZANA and PARCELA from record 2 override those of record 1. EJE_VIA 4321 comes from
    // CALLES, which has no MANZANA or PARCELA to change them.
    EXPECT_EQ(db.a.atr, 2);
    EXPECT_STREQ(db.a.manzana, "00013");
    EXPECT_EQ(db.a.parcela, 6);
    EXPECT_EQ(db.a.eje_via, 4321);
    EXPECT_EQ(db.a.npolicia, 0);  // record 2 holds a blank NPOLICIA

    // Records not in the table are skipped without a message: a key past the
    // last one, a gap, and a key below the first.
    ASSERT_TRUE(db.load({{2, 9}, {2, 3}, {2, 0}}));
    // None of keys 9, 3 and 0 finds a record in a table holding 1, 2 and 4, so atr stays 0.
    EXPECT_EQ(db.a.atr, 0);
    ASSERT_TRUE(db.load({{2, 4}}));
    EXPECT_STREQ(db.a.manzana, "00014");
    // None of the loads in this test, the skipped records included, showed a message.
    EXPECT_TRUE(db.fe.messages.empty());
}

// The open table stays bound to its number until a load asks for another number; only then is the
// catalog read again.
TEST(LabelAttributes, CatalogIsWalkedOnlyWhenTheTableNumberChanges) {
    Db db;
    std::vector<FieldDef> f = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5}};
    db.d.write("CATDBS.DBF", dbf_catalog({{2, "A"}, {3, "B"}}));
    db.d.write("A.DBF", dbf_table_of(f, {{"1", "00001"}}));
    db.d.write("B.DBF", dbf_table_of(f, {{"1", "00002"}}));
    db.d.write("C.DBF", dbf_table_of(f, {{"1", "00003"}}));
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_STREQ(db.a.manzana, "00001");
    // The same number again keeps its open table, whatever the catalog says now.
    db.d.write("CATDBS.DBF", dbf_catalog({{2, "C"}, {3, "B"}}));
    // Table 2 now names C in the catalog, yet this load still reads A's 00001.
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_STREQ(db.a.manzana, "00001");
    // Another number walks the catalog; coming back walks it again.
    ASSERT_TRUE(db.load({{3, 1}}));
    EXPECT_STREQ(db.a.manzana, "00002");
    // Coming back from 3 to 2 walks the rewritten catalog, which now names C.
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_STREQ(db.a.manzana, "00003");
    std::remove(db.d.file("CATDBS.DBF").c_str());
    // With the catalog gone, number 2 still loads from the open table C and shows no message.
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_TRUE(db.fe.messages.empty());
}

// Each case fails the load, either with the listed message or with none at all. The silent cases
// are tables whose first field is not a numeric REGISTRO of width 10. In every case no table stays
// open afterwards.
TEST(LabelAttributes, TablesThatCannotBeReached) {
    std::vector<FieldDef> reg9 = {{"REGISTRO", 'N', 9}, {"MANZANA", 'C', 5}};
    std::vector<FieldDef> other_key = {{"CLAVE", 'N', 10}, {"MANZANA", 'C', 5}};
    std::vector<FieldDef> char_key = {{"REGISTRO", 'C', 10}, {"MANZANA", 'C', 5}};
    // The catalog's own columns, used to build a catalog record by record where an entry must be
    // marked deleted.
    std::vector<FieldDef> cat_fields = {{"NUMERO", 'N', 4}, {"NOMBRE", 'C', 40}};
    struct Case {
        const char* name;
        std::string catalog;  // empty: no catalog
        std::string table_name, table;
        int number;
        std::string message;  // "%s" stands for the database directory
    } cases[] = {
        {"no catalog", "", "", "", 2, "%s/CATDBS.DBF"},
        {"number not listed", dbf_catalog({{2, "A"}}), "A.DBF", dbf_table_of(kFields, {row(1, "1")}), 5,
         "No encuentro la tabla n\xA7 5"},
        {"listed table missing", dbf_catalog({{2, "FALTA"}}), "", "", 2, "%s/FALTA.DBF"},
        {"key of length 9", dbf_catalog({{2, "A"}}), "A.DBF", dbf_table_of(reg9, {{"1", "1"}}), 2, ""},
        {"first field not REGISTRO", dbf_catalog({{2, "A"}}), "A.DBF", dbf_table_of(other_key, {{"1", "1"}}), 2, ""},
        {"key not numeric", dbf_catalog({{2, "A"}}), "A.DBF", dbf_table_of(char_key, {{"1", "1"}}), 2, ""},
        {"deleted entry never matches",
         dbf_table(cat_fields, {dbf_record(cat_fields, {"2", "A"}, true)}), "A.DBF",
         dbf_table_of(kFields, {row(1, "1")}), 2, "No encuentro la tabla n\xA7 2"},
        {"entry without a number is 0", dbf_catalog({{0, "A"}}), "A.DBF", dbf_table_of(kFields, {row(1, "1")}), 2,
         "No encuentro la tabla n\xA7 2"},
    };
    for (const auto& c : cases) {
        Db db;
        // An empty catalog string leaves CATDBS.DBF unwritten.
        if (!c.catalog.empty()) db.d.write("CATDBS.DBF", c.catalog);
        if (!c.table_name.empty()) db.d.write(c.table_name, c.table);
        EXPECT_FALSE(db.load({{c.number, 1}})) << c.name;
        std::vector<std::string> want;
        if (!c.message.empty()) {
            std::string m = c.message;
            // The directory path replaces "%s" in the expected message.
            if (auto at = m.find("%s"); at != std::string::npos) m.replace(at, 2, db.d.path);
            want.push_back(m);
        }
        EXPECT_EQ(db.fe.messages, want) << c.name;
        // A failed load closes whatever table it had opened.
        EXPECT_FALSE(dbf_is_open(db.access.table)) << c.name;
    }
}

// The deleted entry naming VIEJA is skipped. The blanks around the number "  2" and the name "
// nueva  " are dropped, so table 2 is read from NUEVA.DBF.
TEST(LabelAttributes, DeletedCatalogEntryIsPassedOver) {
    std::vector<FieldDef> cat_fields = {{"NUMERO", 'N', 4}, {"NOMBRE", 'C', 40}};
    std::vector<FieldDef> f = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5}};
    Db db;
    db.d.write("CATDBS.DBF", dbf_table(cat_fields, {dbf_record(cat_fields, {"2", "VIEJA"}, true),
                                                     dbf_record(cat_fields, {"  2", "  nueva  "})}));
    db.d.write("NUEVA.DBF", dbf_table_of(f, {{"1", "00009"}}));
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_STREQ(db.a.manzana, "00009");
}

TEST(LabelAttributes, CatalogNameEndsAtItsFirstNul) {
    // Some writers pad a name with NUL bytes: the name is the text before the first one, trimmed.
    std::vector<FieldDef> cat_fields = {{"NUMERO", 'N', 4}, {"NOMBRE", 'C', 40}};
    std::vector<FieldDef> f = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5}};
    Db db;
    // The name field holds " NUEVA  ", a NUL, "OTRA" and ten more NULs; only " NUEVA  " counts,
    // trimmed to NUEVA.
    std::string nombre = std::string(" NUEVA  ") + '\0' + "OTRA" + std::string(10, '\0');
    db.d.write("CATDBS.DBF", dbf_table(cat_fields, {dbf_record(cat_fields, {"2", nombre})}));
    db.d.write("NUEVA.DBF", dbf_table_of(f, {{"1", "00009"}}));
    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_STREQ(db.a.manzana, "00009");
    EXPECT_TRUE(db.fe.messages.empty());
}

// A table that a writer (an import, the label loader) holds: the load waits
// for it, then fails showing the table's path; readers share a table, so a
// second reader meanwhile loads as ever.
TEST(LabelAttributes, TableHeldByAWriterIsWaitedForThenRefused) {
    Db db;
    db.d.write("CATDBS.DBF", dbf_catalog({{2, "A"}}));
    db.d.write("A.DBF", dbf_table_of(kFields, {row(1, "00045")}));
    // A second handle on A.DBF, opened directly, holds the table as a writer while the load runs.
    DbfTable writer;
    writer.directory = db.d.path;
    writer.file_name = "A";
    // dbf_open returns 0 when it has opened the table.
    ASSERT_EQ(dbf_open(writer), 0);
    // Limits the load's wait for the held table to 50 ms.
    db.access.table.lock_wait_ms = 50;
    EXPECT_FALSE(db.load({{2, 1}}));
    // The refusal names the table's full path.
    EXPECT_EQ(db.fe.messages, std::vector<std::string>{db.d.path + "/A.DBF"});
    EXPECT_FALSE(dbf_is_open(db.access.table));
    // Releasing the writer lets the next load open the table.
    dbf_close(writer);

    ASSERT_TRUE(db.load({{2, 1}}));
    EXPECT_STREQ(db.a.manzana, "00045");
    Db other;
    // Points the second Db's access at the first Db's directory instead of its own empty one.
    reset_table_access(other.access, db.d.path, true);
    ASSERT_TRUE(other.load({{2, 1}}));  // while the first run keeps the table open
    EXPECT_STREQ(other.a.manzana, "00045");
}
