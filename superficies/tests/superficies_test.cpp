// superficies_test.cpp - the surfaces export over small jobs with real dBase tables: S, S.err and markers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "superficies/superficies.h"
#include "testsupport/dbf_fixture.h"
#include "testsupport/fixtures.h"
#include "tramos/marker.h"

using namespace cad;
using namespace cad::test;

namespace {

// The place of every label unless a test gives another; kXY is how the log prints this pair.
constexpr std::int32_t X = 41350000, Y = 442470000;  // inside sheet 30SVK1234N
const std::string kXY = "41350000 442470000";
// The urban sheet-list line; Job::sheet takes SVK1234N from it as the element file's base name.
const std::string kUrbanSheet = sheet_line("30SVK1234N");
// Job::sheet takes characters 1 to 8 of this line, 47123045, as the element file's base name.
const std::string kRuralSheet = rec80("/47123045");  // polygon 045 of sheet 47123045

// PARCELA, EJE_VIA and NPOLICIA are six wide, so tests can store values too wide for the S record,
// such as 123456, 100000 or 10000B.
const std::vector<FieldDef> kFields = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5},  {"PARCELA", 'N', 6},
                                       {"EJE_VIA", 'N', 6},   {"NPOLICIA", 'C', 6}, {"DUPLICADO", 'C', 1},
                                       {"RUSTICA", 'C', 14}};

using Row = std::vector<std::string>;  // REGISTRO, MANZANA, PARCELA, EJE_VIA, NPOLICIA, DUPLICADO, RUSTICA

// n blanks, used to build the fixed-width expected records.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// A label referencing records of table 2.
Elem label(const std::string& code, const std::string& txt, std::vector<int> records = {1}, std::int32_t x = X,
           std::int32_t y = Y) {
    // One reference to table 2 per record number; an empty list gives a label with no references.
    std::vector<Ref> refs;
    for (int r : records) refs.push_back({2, r, ""});
    return text(code, x, y, txt, 250, 0, 0, refs);
}

// The (x, y) of each error marker of a marker file; every marker is checked whole.
std::vector<std::pair<long, long>> marker_points(const std::string& bytes) {
    std::vector<std::pair<long, long>> pts;
    // A marker file must hold a whole number of markers.
    EXPECT_EQ(bytes.size() % kMarkerSize, 0u);
    // Stops before a trailing partial marker, which the check above has already reported.
    for (std::size_t at = 0; at + kMarkerSize <= bytes.size(); at += kMarkerSize) {
        auto p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        // Each marker holds its point at bytes 48 and 52.
        long x = load_i32(p + 48), y = load_i32(p + 52);
        unsigned char want[kMarkerSize];
        // The marker is rebuilt for that point and compared byte for byte, which checks all of it
        // and not just its point.
        build_error_marker(want, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0);
        EXPECT_EQ(std::memcmp(want, p, kMarkerSize), 0) << "marker at " << x << " " << y;
        pts.emplace_back(x, y);
    }
    return pts;
}

struct Sheet {
    // line is the sheet-list line; file is the element file's base name, without .bin.
    std::string line, file;
    std::vector<Elem> elems;
};

// One job in a fresh directory: sheet list, code table, element files,
// CATDBS.DBF with table 2 PARCELAS.DBF, and optionally REFCAT.TXT.
struct Job {
    TempDir d;
    // 'U' for urban or 'R' for rural; any other value still goes into the header, so tests can
    // check that it is refused.
    char modalidad;
    int escala;
    std::vector<Sheet> sheets;
    // The record that labels reference by default: block 35471, parcel 7, street 123, number 12
    // with letter B, and a RUSTICA value.
    std::vector<Row> rows = {{"1", "35471", "7", "123", "12B", "", "RUST0000000001"}};
    SuperficiesOptions opt;
    RecordingFrontEnd fe;
    // Passed to the run through hooks; fe.stop points to it as well.
    volatile std::sig_atomic_t stop = 1;
    std::uint64_t file_size_limit = 0;  ///< when set, the run writes under this file-size limit

    // CATASTRO.TAB is written here, but REFCAT.TXT is not. Unless a test writes it, the log
    // therefore opens with a line saying it cannot be opened.
    explicit Job(char mod = 'U', int esc = 1000) : modalidad(mod), escala(esc) {
        d.write("CATASTRO.TAB", "14*\n12*\n13*\n");
        opt.db_dir = d.path;
        opt.refs_path = d.path + "/REFCAT.TXT";
    }
    // Adds a sheet: its line names its element file by modalidad.
    void sheet(std::vector<Elem> elems, std::string line = "") {
        // Without a line, the default sheet for the job's modalidad is used.
        if (line.empty()) line = modalidad == 'R' ? kRuralSheet : kUrbanSheet;
        // The element file's base name: characters 1 to 8 of a rural line (47123045), or 3 to 10
        // of an urban one (SVK1234N).
        std::string base = modalidad == 'R' ? line.substr(1, 8) : line.substr(3, 8);
        sheets.push_back({line, base, std::move(elems)});
    }
    // Rewrites TREN and every element file on each call, then runs inside the job's directory.
    RunEnd run() {
        // The header carries the job's modalidad, 30 and the scale; header checks such as the
        // scale range act on this line.
        std::string tren = header_line(modalidad, 30, escala) + "\n";
        for (const auto& s : sheets) {
            tren += s.line + "\n";
            d.write(s.file + ".bin", element_file(s.elems));
        }
        d.write("TREN", tren);
        // The catalog and parcel table are written only when absent, so a test's own files are
        // kept. Rows changed after a first run therefore have no effect, because PARCELAS.DBF
        // already exists.
        if (!d.exists("CATDBS.DBF")) d.write("CATDBS.DBF", dbf_catalog({{2, "PARCELAS"}}));
        if (!d.exists("PARCELAS.DBF")) d.write("PARCELAS.DBF", dbf_table_of(kFields, rows));
        // sheet_list stays at the relative name TREN, and S and S.err are read from the job's
        // directory, so the run takes place there.
        ChangeDir cd(d.path);
        fe.stop = &stop;
        Hooks hooks{&fe, &stop};
        // The limit object lives only as long as the run; while it exists, writes past
        // file_size_limit bytes fail.
        std::optional<FileSizeLimit> limit;
        if (file_size_limit) limit.emplace(file_size_limit);
        return superficies_run(hooks, opt);
    }
    std::string s() const { return d.read("S"); }
    std::vector<std::string> recs() const { return records(d.read("S")); }
    std::string log() const { return d.read("S.err"); }
    // The log after its first "***** FICHERO" line.
    std::string sheet_log() const {
        std::string l = log();
        std::size_t at = l.find("***** FICHERO ****** ");
        // Returns what follows the end of that line; with no such line, the whole log is returned.
        return at == std::string::npos ? l : l.substr(l.find('\n', at) + 1);
    }
    std::vector<std::pair<long, long>> markers(const std::string& file) const {
        // Each sheet's markers go to a file named with its base name plus .S.
        return marker_points(d.read(file + ".S"));
    }
};

// The data records of a job of one sheet (header and sheet record dropped).
std::vector<std::string> data_records(Job& job) {
    auto r = job.recs();
    // The first record of S is the header.
    if (!r.empty()) r.erase(r.begin());
    // A sheet record starts with '/', a data record with '*'.
    if (!r.empty() && r[0][0] == '/') r.erase(r.begin());
    return r;
}

// The first 32 characters of every data record: '*', the six-character code, a six-digit sequence
// number, "30", x in 8 digits and y in 9. For example, common("145201", 1) gives "*14520100000130"
// followed by "41350000442470000".
std::string common(const char* code6, long seq, long x = X, long y = Y) {
    // 40 bytes hold the 32 characters and the terminating NUL.
    char buf[40];
    std::snprintf(buf, sizeof buf, "*%s%06ld30%08ld%09ld", code6, seq, x, y);
    return buf;
}

}  // namespace

// Each record is common() plus a 48-character part for its kind, 80 characters in all. The urban
// parcel part reads 23 blanks, block 35471, parcel code 07, sheet code VK1234N, a blank, street
// 00123, number 0012 and letter B. Codes 1440xx and 1469xx give records; 1439xx, 1470xx, group 00
// and a blank text give none.
TEST(Superficies, KindPartsOfAnUrbanJob) {
    struct Case {
        const char* name;
        Elem elem;
        std::string kind_part;  // empty: no record
    } cases[] = {
        {"block", label("145101", "35471"), blanks(23) + "35471" + "00" + "VK1234N" + blanks(11)},
        {"urban parcel", label("145201", "7"), blanks(23) + "35471" + "07" + "VK1234N" + " " + "00123" + "0012" + "B"},
        {"urban subparcel", label("145501", "II+TZA"),
         "II+TZA     " + blanks(12) + "35471" + "07" + "VK1234N" + blanks(11)},
        {"subparcel text cut to 11", label("145501", "III+POR+TZA+B"),
         "III+POR+TZA" + blanks(12) + "35471" + "07" + "VK1234N" + blanks(11)},
        {"polygon: blank polygon code", label("125101", "45"), blanks(7) + blanks(8) + "000000000" + blanks(24)},
        {"rural parcel", label("125201", "7"), blanks(7) + blanks(8) + "07   " + blanks(18) + "00123" + "0012" + "B"},
        {"rural subparcel", label("125501", "a"),
         blanks(7) + blanks(8) + "07   " + "   a" + blanks(14) + "00123" + "0012" + "B"},
        {"rural subparcel class 2", label("125502", "abcdef"),
         blanks(7) + blanks(8) + "07   " + "abcd" + blanks(14) + "00123" + "0012" + "B"},
        {"other surface", label("145102", "ABCDEFGHIJ"), "ABCDEFGHIJ" + blanks(38)},
        {"other surface cut to 11", label("136001", "ABCDEFGHIJKLMNOP"), "ABCDEFGHIJK" + blanks(37)},
        {"subgroup 40", label("144001", "A"), "A" + blanks(47)},
        {"subgroup 69", label("146901", "A"), "A" + blanks(47)},
        {"subgroup 39", label("143901", "A"), ""},
        {"subgroup 70", label("147001", "A"), ""},
        {"group 0", label("004501", "A"), ""},
        {"blank text", label("145201", "     "), ""},
    };
    // A fresh job per case, so numbering starts at 1 and no key carries over.
    for (const auto& c : cases) {
        Job job;
        job.sheet({c.elem});
        ASSERT_EQ(job.run(), RunEnd::Completed) << c.name;
        auto r = data_records(job);
        // These cases expect the label to give no record at all.
        if (c.kind_part.empty()) {
            EXPECT_TRUE(r.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(r.size(), 1u) << c.name;
        EXPECT_EQ(r[0], common(c.elem.code.c_str(), 1) + c.kind_part) << c.name;
    }
}

// The same kinds in a rural job. The block loses its sheet code. Parcels and polygons take the
// sheet's 47123045. The rural parcel code widens to 00007, and other texts are cut to 7
// characters.
TEST(Superficies, KindPartsOfARuralJob) {
    struct Case {
        const char* name;
        Elem elem;
        std::string kind_part;
    } cases[] = {
        {"block: blank sheet code", label("145101", "35471"), blanks(23) + "35471" + "00" + blanks(7) + blanks(11)},
        {"urban parcel, rural variant", label("145201", "PARCELA-TEXTO-LARGO"),
         blanks(7) + "47123045" + blanks(9) + "PARCELA-TEXTO-" + "000010000 "},
        {"urban subparcel, rural variant", label("145501", "ABCDEFGHI"),
         "ABCDEFG" + std::string("47123045") + blanks(9) + "RUST0000000001" + "000000000 "},
        {"polygon", label("125101", "45"), blanks(7) + "47123045" + "000000000" + blanks(24)},
        {"rural parcel", label("125201", "7"), blanks(7) + "47123045" + "00007" + blanks(18) + "00123" + "0012" + "B"},
        {"rural subparcel", label("125501", "a"),
         blanks(7) + "47123045" + "00007" + "   a" + blanks(14) + "00123" + "0012" + "B"},
        {"other surface cut to 7", label("145102", "ABCDEFGHIJ"), "ABCDEFG" + blanks(41)},
    };
    for (const auto& c : cases) {
        // Rural jobs use scale 5000 throughout.
        Job job('R', 5000);
        job.sheet({c.elem});
        ASSERT_EQ(job.run(), RunEnd::Completed) << c.name;
        auto r = data_records(job);
        ASSERT_EQ(r.size(), 1u) << c.name;
        EXPECT_EQ(r[0], common(c.elem.code.c_str(), 1) + c.kind_part) << c.name;
    }
}

// A four-sheet job checked byte for byte: S, the log, the marker files and the front end's status
// lines.
TEST(Superficies, WholeFilesOfAJob) {
    Job job('U', 5000);
    job.rows = {{"1", "35471", "7", "123", "12B", "", ""}, {"2", "35471", "8", "5", "3", "", ""}};
    std::string south = sheet_line("30SVK1234S"), next = sheet_line("30SVK1235N"), west = sheet_line("30SVK1134N");
    // Two parcels on one sheet, with a line of the unknown code 999999 between them.
    job.sheet({label("145201", "7", {1}), line("999999", {X + 5, Y + 6, 0}), label("145201", "8", {2})});
    job.sheet({label("145201", "   "), label("145201", "")}, south);  // only empty labels: no sheet record
    // Key 35471 07 was already taken in the first sheet, so both labels here are logged as
    // duplicated references and marked.
    job.sheet({label("145201", "7", {1}), label("145201", "7", {1})}, next);
    job.sheet({label("145201", "")}, west);  // last sheet without records: cut away
    ASSERT_EQ(job.run(), RunEnd::Completed);

    std::string head = header_line('U', 30, 5000);
    // In S the header's first character is 'S'.
    head[0] = 'S';
    std::string part7 = blanks(23) + "35471" + "07" + "VK1234N" + " 00123" + "0012B";
    std::string part8 = blanks(23) + "35471" + "08" + "VK1234N" + " 00005" + "0003 ";
    std::string part7_next = blanks(23) + "35471" + "07" + "VK1235N" + " 00123" + "0012B";
    // Header and sheet records end in six-wide counts at column 74: 4 data records in all, and 2
    // for each written sheet. The south sheet, holding only blank labels, has no sheet record, and
    // sequence numbers run on across sheets from 1 to 4.
    std::string want = head.substr(0, 74) + "     4" + kUrbanSheet.substr(0, 74) + "     2" + "*14520100000130" +
                       "41350000442470000" + part7 + common("145201", 2) + part8 + next.substr(0, 74) + "     2" +
                       common("145201", 3) + part7_next + common("145201", 4) + part7_next;
    EXPECT_EQ(job.s(), want);
    const std::string dup = "REFERENCIA CATASTRAL DUPLICADA  " + kXY + " 35471 07   123  12B\n";
    // The log names every sheet read, whether or not it wrote records, after the line about the
    // missing REFCAT.TXT.
    EXPECT_EQ(job.log(), "No se puede abrir el archivo  " + job.d.path + "/REFCAT.TXT\n" +
                             "***** FICHERO ****** SVK1234N.bin\n"
                             "***** FICHERO ****** SVK1234S.bin\n"
                             "***** FICHERO ****** SVK1235N.bin\n" +
                             dup + dup + "***** FICHERO ****** SVK1134N.bin\n");
    // The unknown code is marked at its first point; every sheet has its marker file.
    EXPECT_EQ(job.markers("SVK1234N"), (std::vector<std::pair<long, long>>{{X + 5, Y + 6}}));
    // A marker file is created even when it receives no markers.
    EXPECT_TRUE(job.d.exists("SVK1234S.S"));
    EXPECT_EQ(job.markers("SVK1234S").size(), 0u);
    EXPECT_EQ(job.markers("SVK1235N"), (std::vector<std::pair<long, long>>{{X, Y}, {X, Y}}));
    EXPECT_TRUE(job.d.exists("SVK1134N.S"));
    EXPECT_TRUE(job.fe.messages.empty());
    // The first status line names the first element file, and the last status line is empty.
    EXPECT_EQ(job.fe.statuses.front(), "Leyendo el fichero  SVK1234N.bin");
    EXPECT_EQ(job.fe.statuses.back(), "");
}

// Which elements give records, markers and log lines.
TEST(Superficies, ElementSteps) {
    Job job;
    // Only 145201 and 145202 are known codes, so 145209, 999998 and 999999 are unknown and get
    // marked.
    job.d.write("CATASTRO.TAB", "145201\n145202\n");
    Elem hidden = label("145209", "7");
    hidden.marker = '#';  // consumed whole and ignored, but its code is still looked up
    Elem other_kind = line("999998", {X + 3, Y + 3, 0});
    other_kind.kind = 'X';  // no line or text, but its code is looked up too
    Elem no_points = line("999999", {});
    Elem one_point = label("145201", "");
    one_point.raw_area.clear();  // point count 1: no text
    job.sheet({
        line("999999", {X + 1, Y + 1, 0, X + 2, Y + 2, 0}),  // unknown line element: marked at its first point
        hidden,
        other_kind,
        no_points,                                      // unknown, no first point: no marker
        one_point,                                      // no text: no record
        label("145201", "7", {1}, X + 100001, Y),       // outside the sheet: logged, written all the same
        label("145202", "7"),                           // known code, surface label too
        label("145201", "7", {}),                       // same text and place as the next: two records
        label("145201", "7", {}),
    });
    ASSERT_EQ(job.run(), RunEnd::Completed);
    auto r = data_records(job);
    // Four of the nine elements give records: the label outside the sheet, the 145202 label and
    // the two identical labels.
    ASSERT_EQ(r.size(), 4u);
    // The label outside the sheet is written at its own place, X + 100001, and takes sequence 1.
    EXPECT_EQ(r[0].substr(0, 32), common("145201", 1, X + 100001, Y));
    EXPECT_EQ(r[1].substr(0, 32), common("145202", 2));
    EXPECT_EQ(r[2].substr(0, 32), common("145201", 3));
    EXPECT_EQ(r[3].substr(0, 32), common("145201", 4));
    // Markers follow element order: the unknown line at its first point, the hidden label's
    // unknown code at the label's place, then the 'X' element at its point; no_points gives none.
    EXPECT_EQ(job.markers("SVK1234N").front(), (std::pair<long, long>{X + 1, Y + 1}));
    EXPECT_EQ(job.markers("SVK1234N")[1], (std::pair<long, long>{X, Y}));  // the hidden label's code
    EXPECT_EQ(job.markers("SVK1234N")[2], (std::pair<long, long>{X + 3, Y + 3}));
    // 41350000 + 100001 = 41450001; with its newline the log line is 33 characters long.
    EXPECT_EQ(job.sheet_log().substr(0, 33), "Fuera de hoja 41450001 442470000\n");
}

// Each case: labels of one sheet, the records they reference, options, and
// the log and markers that the checks give.
TEST(Superficies, ChecksAndTheirOrder) {
    // The log tail of a label with empty attributes: the place, blank block and parcel code,
    // street 0, number 0 and a blank letter, 20 characters after the place as with " 35471 07
    // 1   1 ".
    const std::string none_tail = kXY + blanks(14) + "0   0 \n";  // empty attributes
    struct Case {
        const char* name;
        char modalidad;
        std::vector<Elem> elems;
        std::vector<Row> rows;
        int options;  // 1 manzana duplicada, 2 ref catastral, 4 calle cero, 8 portal cero
        // The log after the sheet's FICHERO line. Rural jobs print the record, a blank line, the
        // message and another blank line.
        std::string log;
        // How many markers the case expects, each at the label's place.
        std::size_t markers;
    } cases[] = {
        {"good urban parcel", 'U', {label("145201", "7")}, {{"1", "35471", "7", "1", "1", "", ""}}, 15, "", 0},
        {"good block", 'U', {label("145101", "35471")}, {{"1", "35471", "", "", "", "", ""}}, 15, "", 0},
        {"parcel without records, zero options on",
         'U',
         {label("145201", "5", {9}), label("145201", "0", {9})},
         {{"1", "35471", "7", "1", "1", "", ""}},
         12,
         "PARCELA CON  0 ATR  " + none_tail + "PARCELA CON Numero policia = 0  " + none_tail + "PARCELA CON VIA=0  " +
             none_tail + "DIFERENTE PARCELA EN DBASE     0 Y GRAFICO  5      " + none_tail +
             "MANZANA a CERO en Dbase  " + none_tail +
             // The second: its key 0 is already in the set.
             "PARCELA CON  0 ATR  " + none_tail + "PARCELA CON Numero policia = 0  " + none_tail + "PARCELA CON VIA=0  " +
             none_tail + "MANZANA a CERO en Dbase  " + none_tail + "REFERENCIA CATASTRAL DUPLICADA  " + none_tail,
         10},
        {"parcel zero options off", 'U', {label("145201", "7")}, {{"1", "35471", "7", "0", "0", "", ""}}, 3, "", 0},
        {"parcel with two records",
         'U',
         {label("145201", "7", {1, 1})},
         {{"1", "35471", "7", "1", "1", "", ""}},
         0,
         "PARCELA CON  2 ATR  " + kXY + " 35471 07     1   1 \n",
         1},
        {"parcel number differs",
         'U',
         {label("145201", "8")},
         {{"1", "35471", "7", "1", "1", "", ""}},
         0,
         "DIFERENTE PARCELA EN DBASE     7 Y GRAFICO  8      " + kXY + " 35471 07     1   1 \n",
         1},
        {"manzana with a letter first, then the kind's checks",
         'U',
         {label("145201", "8")},
         {{"1", "3A471", "7", "1", "1", "", ""}},
         0,
         "MANZANA No conforme a norma " + kXY + " 3A471\n" + "DIFERENTE PARCELA EN DBASE     7 Y GRAFICO  8      " +
             kXY + " 3A471 07     1   1 \n",
         2},
        {"urban parcel in a rural job: no parcel number comparison",
         'R',
         {label("145201", "99", {9})},
         {{"1", "35471", "7", "1", "1", "", ""}},
         12,
         "PARCELA CON  0 ATR  " + none_tail + "PARCELA CON Numero policia = 0  " + none_tail + "PARCELA CON VIA=0  " +
             none_tail + "MANZANA a CERO en Dbase  " + none_tail,
         4},
        {"block without records, all options",
         'U',
         {label("145101", "35471", {9})},
         {{"1", "35471", "", "", "", "", ""}},
         15,
         "MANZANA SIN ATR " + kXY + "      \n" + "LA MANZANA       DEBE SER  35471  " + kXY + "\n" +
             "DIFERENTE MANZANA EN DBASE <> Y GRAFICO <35471>  " + kXY + "\n",
         2},
        {"block not at its expected code: no marker",
         'U',
         {label("145101", "35472")},
         {{"1", "35472", "", "", "", "", ""}},
         2,
         "LA MANZANA 35472 DEBE SER  35471  " + kXY + "\n",
         0},
        {"short manzana never equals the expected code",
         'U',
         {label("145101", "3547")},
         {{"1", "3547", "", "", "", "", ""}},
         2,
         // Stored left-aligned, the manzana keeps a blank, which is no digit.
         "MANZANA No conforme a norma " + kXY + " 3547 \n" + "LA MANZANA 3547  DEBE SER  35471  " + kXY + "\n",
         1},
        {"repeated block with the option on",
         'U',
         {label("145101", "35471"), label("145101", "35471")},
         {{"1", "35471", "", "", "", "", ""}},
         1,
         "MANZANA DUPLICADA 35471 " + kXY + "\n",
         1},
        {"repeated block with the option off", 'U', {label("145101", "35471"), label("145101", "35471")},
         {{"1", "35471", "", "", "", "", ""}}, 0, "", 0},
        {"parcel 0 meets its block's key when blocks are entered",
         'U',
         {label("145101", "35471"), label("145201", "0")},
         {{"1", "35471", "0", "1", "1", "", ""}},
         1,
         "REFERENCIA CATASTRAL DUPLICADA  " + kXY + " 35471 00     1   1 \n",
         1},
        {"parcel 0 and its block apart when blocks are not entered", 'U',
         {label("145101", "35471"), label("145201", "0")}, {{"1", "35471", "0", "1", "1", "", ""}}, 0, "", 0},
        {"subparcel checks",
         'U',
         {label("145501", "II-", {}), label("145501", "-I"), label("145501", "IIC+POR+TZA+B")},
         {{"1", "35471", "7", "1", "1", "", ""}},
         0,
         "VOLUMEN NO ENCONTRADO EN TABLA (II-        )  " + none_tail + "SUBPARCELA CON  0 ATR  (II-        )  " +
             none_tail + "VOLUMEN NO ENCONTRADO EN TABLA (IIC+POR+TZA)  " + kXY + " 35471 07     1   1 \n",
         3},
        {"subparcel in a rural job has no checks", 'R', {label("145501", "II-", {})}, {}, 0, "", 0},
        {"polygon and other surfaces have no checks", 'U', {label("125101", "X", {}), label("145102", "Y", {})}, {},
         15, "", 0},
        {"rural parcel checks",
         'R',
         {label("125201", "8", {1, 1}), label("125201", "7", {2})},
         {{"1", "00046", "7", "12", "3b", "", ""}, {"2", "   45", "7", "", "", "", ""}},
         0,
         "*125201     130" + kXY.substr(0, 8) + "442470000" + blanks(7) + "47123045" + "00007" + blanks(18) +
             "000120003B\n\nPARCELA CON  2 ATR\n\n" + "*125201     130" + "41350000442470000" + blanks(7) + "47123045" +
             "00007" + blanks(18) + "000120003B\n\nDIFERENTE PARCELA EN DBASE     7 Y GRAFICO  8    \n\n" +
             "*125201     130" + "41350000442470000" + blanks(7) + "47123045" + "00007" + blanks(18) +
             "000120003B\n\nPOLIGONO ERRONEO en Dbase\n\n" +
             // Same key 45 x 100000 + 7 is new; the second label is clean but for its key.
             "",
         3},
        {"rural parcel repeated",
         'R',
         {label("125201", "7"), label("125201", "7")},
         {{"1", "00045", "7", "", "", "", ""}},
         0,
         "*125201     230" + std::string("41350000442470000") + blanks(7) + "47123045" + "00007" + blanks(18) +
             "000000000 \n\nREFERENCIA CATASTRAL DUPLICADA\n\n",
         1},
        {"rural subparcel without records",
         'R',
         {label("125502", "abcdef", {})},
         {},
         0,
         "*125502     130" + std::string("41350000442470000") + blanks(7) + "47123045" + blanks(5) + "abcd" +
             blanks(14) + "000000000 \n\nSUBPARCELA CON  0 ATR\n\n",
         1},
    };
    for (const auto& c : cases) {
        // Rural jobs run at scale 5000 and urban ones at 1000; the header accepts both without a
        // log line.
        Job job(c.modalidad, c.modalidad == 'R' ? 5000 : 1000);
        job.rows = c.rows;
        // A table is still needed, so cases without rows get one record with key 1 and every other
        // field blank.
        if (job.rows.empty()) job.rows = {{"1", "", "", "", "", "", ""}};
        // Each option takes one bit of the case's number; for example, 12 turns on calle cero and
        // portal cero.
        job.opt.manzana_duplicada = c.options & 1;
        job.opt.ref_catastral = c.options & 2;
        job.opt.calle_cero = c.options & 4;
        job.opt.portal_cero = c.options & 8;
        job.sheet(c.elems);
        ASSERT_EQ(job.run(), RunEnd::Completed) << c.name;
        EXPECT_EQ(job.sheet_log(), c.log) << c.name;
        std::string file = c.modalidad == 'R' ? "47123045" : "SVK1234N";
        EXPECT_EQ(job.markers(file).size(), c.markers) << c.name;
        for (const auto& p : job.markers(file)) EXPECT_EQ(p, (std::pair<long, long>{X, Y})) << c.name;
        // The checks only log and mark; every label still gets its record.
        EXPECT_EQ(data_records(job).size(), c.elems.size()) << c.name;  // every record is written
    }
}

// Reference keys are kept across the sheets of one run and dropped between runs.
TEST(Superficies, DuplicateKeysAcrossSheetsAndRuns) {
    Job job('U', 5000);
    job.sheet({label("145201", "7")});
    job.sheet({label("145201", "7")}, sheet_line("30SVK1234S"));
    // Set before the first run, so the rows reach PARCELAS.DBF.
    job.rows = {{"1", "35471", "7", "1", "1", "", ""}};
    ASSERT_EQ(job.run(), RunEnd::Completed);
    EXPECT_EQ(job.markers("SVK1234N").size(), 0u);
    // Only the second sheet's label finds its key already taken.
    EXPECT_EQ(job.markers("SVK1234S").size(), 1u);
    EXPECT_NE(job.log().find("***** FICHERO ****** SVK1234S.bin\nREFERENCIA CATASTRAL DUPLICADA  "), std::string::npos);
    // A new run starts with an empty set: the same job gives the same files.
    std::string first_log = job.log(), first_s = job.s();
    // The second run reuses every file and must give the same S and log.
    ASSERT_EQ(job.run(), RunEnd::Completed);
    EXPECT_EQ(job.log(), first_log);
    EXPECT_EQ(job.s(), first_s);
}

// The sheet code in each record comes from REFCAT.TXT, from the third token of the first line that
// matches the label's block and parcel code, 3547107 here. A line starting with 999999 does not
// match even though 3547107 is its second token. With no match, or no file, the sheet's own code
// is used.
TEST(Superficies, ReferencesFile) {
    struct Case {
        const char* name;
        std::string refcat;  // "-": no file
        std::string sheet_code;
        std::string log;  // before the FICHERO line
        bool not_found_line;
    } cases[] = {
        {"registered under another sheet", "123456 3547107 VK9999S\n", "VK9999S", "", false},
        {"first matching line wins", "999999 3547107 VK0000S\n123456 3547107 VK9999S\n123456 3547107 VK8888S\n",
         "VK9999S", "", false},
        {"no matching line", "123456 3547108 VK9999S\n", "VK1234N", "", true},
        {"matching line without a third token", "123456 3547107\n", "       ", "", false},
        {"no references file", "-", "VK1234N", "No se puede abrir el archivo  %s/REFCAT.TXT\n", false},
    };
    for (const auto& c : cases) {
        Job job;
        if (c.refcat != "-") job.d.write("REFCAT.TXT", c.refcat);
        // All three labels reference record 1, so each has block 35471 and parcel code 07 and
        // looks up the same line.
        job.sheet({label("145201", "7"), label("145101", "35471"), label("145501", "II")});
        ASSERT_EQ(job.run(), RunEnd::Completed) << c.name;
        auto r = data_records(job);
        ASSERT_EQ(r.size(), 3u) << c.name;
        // The sheet code sits at characters 62 to 68: 32 characters of common(), then 23, 5 for
        // the block and 2 for the parcel code.
        for (const auto& rec : r) EXPECT_EQ(rec.substr(62, 7), c.sheet_code) << c.name;
        std::string log = c.log;
        if (auto at = log.find("%s"); at != std::string::npos) log.replace(at, 2, job.d.path);
        // The part of the log before the first FICHERO line.
        EXPECT_EQ(job.log().substr(0, job.log().find("*****")), log) << c.name;
        std::string missing = "Error la parcela 3547107 no esta en el fichero alfanum\xE9rico\n";
        // When no line matches, the sheet's log holds the not-found line once.
        EXPECT_EQ(job.sheet_log(), c.not_found_line ? missing : "") << c.name;
    }
}

// A value too wide for its place in the record drops that label's record. The label is logged with
// its code, text and place, and marked. EJE_VIA must fit in five digits, NPOLICIA in four, a rural
// PARCELA in five, X in eight and Y in nine, and none may be negative.
TEST(Superficies, ValuesThatDoNotFitRefuseTheRecord) {
    struct Case {
        const char* name;
        char modalidad;
        Elem elem;
        Row row;
        std::string log;
    } cases[] = {
        {"EJE_VIA above 99999", 'U', label("145201", "7"), {"1", "35471", "7", "100000", "1", "", ""},
         "Error EJE_VIA=100000 no cabe en el registro, no se escribe 145201 >7< " + kXY + "\n"},
        {"NPOLICIA above 9999", 'U', label("145201", "7"), {"1", "35471", "7", "1", "10000B", "", ""},
         "Error NPOLICIA=10000 no cabe en el registro, no se escribe 145201 >7< " + kXY + "\n"},
        {"negative EJE_VIA", 'R', label("125501", "a"), {"1", "45", "7", "-5", "1", "", ""},
         "Error EJE_VIA=-5 no cabe en el registro, no se escribe 125501 >a< " + kXY + "\n"},
        {"rural parcel number of six digits", 'R', label("125201", "7"), {"1", "45", "123456", "1", "1", "", ""},
         "Error PARCELA=123456 no cabe en el registro, no se escribe 125201 >7< " + kXY + "\n"},
        {"negative coordinate", 'R', label("145101", "1", {1}, -5, Y), {"1", "1", "", "", "", "", ""},
         "Error X=-5 no cabe en el registro, no se escribe 145101 >1< -5 442470000\n"},
        {"Y of ten digits", 'R', label("145101", "1", {1}, X, 1000000000), {"1", "1", "", "", "", "", ""},
         "Error Y=1000000000 no cabe en el registro, no se escribe 145101 >1< 41350000 1000000000\n"},
    };
    for (const auto& c : cases) {
        Job job(c.modalidad, c.modalidad == 'R' ? 5000 : 1000);
        job.rows = {c.row};
        // The refused label takes no sequence number; the next label does.
        job.sheet({c.elem, label("145102", "OTRA", {})});
        ASSERT_EQ(job.run(), RunEnd::Completed) << c.name;
        auto r = data_records(job);
        ASSERT_EQ(r.size(), 1u) << c.name;
        // Sequence 1 goes to the second label, because the refused label took none.
        EXPECT_EQ(r[0].substr(0, 13), "*145102000001") << c.name;
        EXPECT_EQ(job.sheet_log(), c.log) << c.name;
        std::string file = c.modalidad == 'R' ? "47123045" : "SVK1234N";
        ASSERT_EQ(job.markers(file).size(), 1u) << c.name;
        // The marker sits at the refused label's first point.
        EXPECT_EQ(job.markers(file)[0], (std::pair<long, long>{c.elem.pts[0], c.elem.pts[1]})) << c.name;
    }
    // Wide numbers in kinds that do not write them change nothing.
    Job job('R', 5000);
    // A wide street and number, in a rural job whose labels write neither, still leave both
    // records.
    job.rows = {{"1", "45", "7", "100000", "10000", "", ""}};
    job.sheet({label("145201", "TEXTO"), label("125101", "45")});
    ASSERT_EQ(job.run(), RunEnd::Completed);
    EXPECT_EQ(data_records(job).size(), 2u);
}

// Each block is a run that ends early, checked for what the front end shows and what S holds.
TEST(Superficies, RunEndings) {
    {
        SCOPED_TRACE("no database directory");
        Job job;
        // Without a database directory nothing is written, not even S.err.
        job.opt.db_dir.clear();
        job.sheet({label("145201", "7")});
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages, std::vector<std::string>{"Falta directorio Base de Datos"});
        EXPECT_FALSE(job.d.exists("S"));
        EXPECT_FALSE(job.d.exists("S.err"));
    }
    {
        SCOPED_TRACE("attribute table unreachable at the second label");
        Job job;
        // An empty references file keeps the can't-open line out of the log.
        job.d.write("REFCAT.TXT", "");
        job.sheet({label("145102", "A"), label("145102", "B"), label("145102", "C", {1}), label("145102", "D")});
        // The second label's reference names table 3, which the catalog lacks.
        job.sheets[0].elems[1].refs = {{3, 1, ""}};
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages, std::vector<std::string>{"No encuentro la tabla n\xA7 3"});
        std::string head = header_line('U', 30, 1000);
        head[0] = 'S';
        // Only whole records: the header and sheet record without their counts, the first label.
        EXPECT_EQ(job.s(), head + kUrbanSheet + common("145102", 1) + "A" + blanks(47));
        EXPECT_EQ(job.log(), "***** FICHERO ****** SVK1234N.bin\n");
        EXPECT_TRUE(job.d.exists("SVK1234N.S"));
    }
    {
        SCOPED_TRACE("modalidad neither U nor R");
        Job job('X');
        job.sheet({label("145201", "7")}, kUrbanSheet);
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages,
                  std::vector<std::string>{"Error en la cabecera: modalidad 'X' no es U ni R, no se leen las hojas"});
        // Only the header record reaches S.
        EXPECT_EQ(job.recs().size(), 1u);
    }
    {
        SCOPED_TRACE("modalidad a control byte: shown as '?', the message whole");
        // A NUL modalidad is printed as '?', and the message goes on past it.
        Job job('\0');
        job.sheet({label("145201", "7")}, kUrbanSheet);
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages,
                  std::vector<std::string>{"Error en la cabecera: modalidad '?' no es U ni R, no se leen las hojas"});
    }
    {
        SCOPED_TRACE("sheet list missing");
        Job job;
        job.opt.sheet_list = "FALTA";
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        // The message carries the sheet list's name as given, followed by a newline.
        EXPECT_EQ(job.fe.messages, std::vector<std::string>{"No se puede abrir el archivo  FALTA\n"});
    }
    {
        SCOPED_TRACE("sheet name without origin");
        Job job;
        job.sheet({label("145102", "A", {})});
        // The first sheet is processed in full before the second sheet's name stops the run.
        job.sheet({label("145102", "A", {})}, sheet_line("30SIK1234N"));
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages, std::vector<std::string>{"Error en nombre hoja 30SIK1234N  I"});
        EXPECT_EQ(job.recs().size(), 4u);  // header, first sheet and its record, the second sheet record
    }
    {
        SCOPED_TRACE("Cancel");
        Job job;
        job.sheet({label("145102", "A", {}), label("145102", "B", {})});
        job.fe.stop_after_pumps = 2;  // the status line, then the progress start
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        // Only the header and the sheet record are written before the stop.
        EXPECT_EQ(job.recs().size(), 2u);
    }
}

TEST(Superficies, FailedWritesEndTheRunWithAMessage) {
    // Past the file-size limit every write fails, as on a full disk: a label
    // fills S; blank texts out of the sheet fill only the log.
    struct Case {
        const char* name;
        std::vector<Elem> elems;
    } cases[] = {{"S", {label("145201", "7")}}, {"S.err", std::vector<Elem>(40, text("135001", 1, 1, " "))}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.sheet(c.elems);
        job.d.write("S", "old S");
        job.d.write("S.err", "old log");
        // Writes beyond 200 bytes fail; the message shows the system's text for that error.
        job.file_size_limit = 200;
        EXPECT_EQ(job.run(), RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages,
                  std::vector<std::string>{std::string("No se puede escribir el archivo  ") + c.name + ": File too large\n"});
        // The file whose write failed keeps its old content. c.name[1] is '.' for "S.err" and the
        // terminating NUL for "S".
        EXPECT_EQ(job.d.read(c.name), c.name[1] ? "old log" : "old S");
    }
}

TEST(Superficies, SheetsThatCannotBeRead) {
    Job job;
    job.d.write("REFCAT.TXT", "");
    std::string south = sheet_line("30SVK1234S"), west = sheet_line("30SVK1224N");
    job.sheet({label("145102", "A", {})});
    job.sheet({label("145102", "B", {})}, south);
    // The run writes this sheet's elements as NOFILE.bin, so the SVK1234S.bin named in the sheet
    // list is missing.
    job.sheets.back().file = "NOFILE";  // SVK1234S.bin is not there
    // Placed 100000 west of the first sheet, the label lies inside SVK1224N.
    job.sheet({label("145102", "C", {}, X - 100000)}, west);
    ::mkdir(job.d.file("SVK1234N.S").c_str(), 0755);  // a marker file that cannot be created
    // Neither skipped sheet ends the run.
    ASSERT_EQ(job.run(), RunEnd::Completed);
    // The marker-file failure is shown first; of the two failures, only the element-file one also
    // goes into the log.
    EXPECT_EQ(job.fe.messages, (std::vector<std::string>{"Error no se puede abrir el archivo. SVK1234N.S\n",
                                                         "Error no se puede abrir el archivo... SVK1234S.bin\n"}));
    std::string head = header_line('U', 30, 1000);
    head[0] = 'S';
    // Both skipped sheets keep their sheet records as written.
    EXPECT_EQ(job.s(), head.substr(0, 74) + "     1" + kUrbanSheet + south + west.substr(0, 74) + "     1" +
                           common("145102", 1, X - 100000) + "C" + blanks(47));
    // The first sheet, skipped when its marker file could not be opened, leaves no line in the
    // log.
    EXPECT_EQ(job.log(), "Error no se puede abrir el archivo... SVK1234S.bin\n***** FICHERO ****** SVK1224N.bin\n");
    EXPECT_TRUE(job.d.exists("SVK1234S.S"));  // created before the element file was tried
}

// 1500 is outside the scale range, so it gets a log line after the REFCAT one.
TEST(Superficies, HeaderChecksAndOptionsBetweenRuns) {
    Job job('U', 1500);
    job.sheet({label("145101", "35471"), label("145101", "35471")});
    ASSERT_EQ(job.run(), RunEnd::Completed);
    // The references file is tried before the header is read.
    EXPECT_EQ(job.log(), "No se puede abrir el archivo  " + job.d.path +
                             "/REFCAT.TXT\nERROR ESCALA FUERA DE RANGO 1500\n\n***** FICHERO ****** SVK1234N.bin\n");
    // Turning the option on between runs of the same job changes only the second run's log.
    job.opt.manzana_duplicada = true;
    ASSERT_EQ(job.run(), RunEnd::Completed);
    EXPECT_EQ(job.sheet_log(), "MANZANA DUPLICADA 35471 " + kXY + "\n");
}

// The program's command line: a positional sheet list, --db, --refs, the four message flags, and
// -C for the working directory.
TEST(SuperficiesCli, FieldsFromTheCommandLine) {
    Job job;
    job.sheet({label("145201", "7"), label("145101", "35471"), label("145101", "35471")});
    // The first run writes TREN, the catalog, the table and the element files that the program's
    // runs then use.
    job.run();
    // Written after that first run, so the program's own runs find a matching line.
    job.d.write("REFCAT.TXT", "123456 3547107 VK9999S\n");
    ::mkdir(job.d.file("db").c_str(), 0755);
    // A second database directory whose table 2 is OTRA, with street 0 and number 0.
    write_file(job.d.file("db/CATDBS.DBF"), dbf_catalog({{2, "OTRA"}}));
    write_file(job.d.file("db/OTRA.DBF"), dbf_table_of(kFields, {{"1", "35471", "7", "0", "0", "", ""}}));
    write_file(job.d.file("db/REFCAT.TXT"), "123456 3547107 VK7777S\n");
    const std::string exe = bin("superficies");

    // Defaults: TREN, the current directory and its REFCAT.TXT.
    Result r = run_program(exe, {"-C", job.d.path}, "/");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(job.recs()[2].substr(62, 7), "VK9999S");
    EXPECT_EQ(job.sheet_log(), "");

    // --db does not move the references file; the flags turn the messages on.
    r = run_program(exe, {"TREN", "--db", "db", "--manzana-duplicada", "--calle-cero", "--portal-cero", "--ref-catastral"},
                    job.d.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(job.recs()[2].substr(62, 7), "VK9999S");
    std::string tail = kXY + " 35471 07     0   0 \n";
    EXPECT_EQ(job.sheet_log(), "PARCELA CON Numero policia = 0  " + tail + "PARCELA CON VIA=0  " + tail +
                                   "MANZANA DUPLICADA 35471 " + kXY + "\n");

    // --refs points at db's references file, which gives VK7777S.
    r = run_program(exe, {"--refs=db/REFCAT.TXT", "--db=db"}, job.d.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(job.recs()[2].substr(62, 7), "VK7777S");

    // An empty database field ends the run; a table that cannot be reached too.
    r = run_program(exe, {"--db="}, job.d.path);
    // Status 1 for a run that ends early, with the message on stderr.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Falta directorio Base de Datos\n");
    // Table 2 is no longer listed, so the parcel's load fails.
    write_file(job.d.file("db/CATDBS.DBF"), dbf_catalog({{7, "OTRA"}}));
    r = run_program(exe, {"--db", "db"}, job.d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No encuentro la tabla n\xC2\xA7 2\n"  // converted to UTF-8
                     "superficies: S: 2 registros\nsuperficies: S.err: sin problemas\n");

    r = run_program(exe, {"--calle"}, job.d.path);
    // Status 2 for an option the program does not take.
    EXPECT_EQ(r.status, 2);
    r = run_program(exe, {"A", "B"}, job.d.path);
    // Status 2 also for a second positional argument.
    EXPECT_EQ(r.status, 2);
}
