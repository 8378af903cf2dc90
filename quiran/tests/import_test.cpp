// Tests of the import run: header listing, sheet records, QUIRAN.ERR, points and texts files, endings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "quiran/run.h"
#include "quiran/tests/quiran_fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

// The same coordinate pair goes into every point and text record below, so each expected element
// can be built from these constants.
constexpr std::int32_t X = 41350000, Y = 442470000;

// The five listing lines every run produces from the default header. `listing()` and
// `HeaderVariants` add the element-count line after them as the sixth.
const std::vector<std::string> kHeaderListing = {
    "TERMINO MUNICIPAL=MUNICIPIO DE PRUEBA       ",
    "Codigo Gerencia=123  Codigo Municipio=456",
    "Total bloques=1  Numero de bloque=1",
    "Clave Empresa=EMPRESA Fecha edicion=0112026",
    "Huso geografico=30  Escala=1/1000",
};

// Builds an expected info list: the five header lines, then the total count, then `rest`. For
// example, `listing(1, {four lines})` gives ten lines, with the sheet's "PLANO=" line at index 8.
std::vector<std::string> listing(long total, std::vector<std::string> rest) {
    std::vector<std::string> l = kHeaderListing;
    l.push_back("Numero total de elementos=" + std::to_string(total));
    l.insert(l.end(), rest.begin(), rest.end());
    return l;
}

// One sheet whose record count equals `recs.size()`, and the header declares the same total.
// Records are joined with no line ends, so the default record length of 80 reads them back to
// back.
std::string points_file(const std::vector<std::string>& recs, char kind = 'P') {
    std::string s = exchange_header(kind, static_cast<long>(recs.size())) + sheet_record("30SVK1234N", recs.size());
    for (const auto& r : recs) s += r;
    return s;
}

}  // namespace

TEST(QuiranImport, PointsFile) {
    // A code with no symbol becomes a line element at (X, Y, Z). The symbol cases become text
    // elements: the label goes after the "@n" symbol and a space, or there is no label at all.
    // Size 0 gives height 100, and angle 0 or 360 gives 9000. Size 25 at the default scale 1/1000
    // gives 250, and angle 90 takes the default 0.
    struct Case {
        const char* name;
        std::string record;
        std::vector<Elem> written;
    } cases[] = {
        {"code without symbol", point_record("028113", X, Y, 1234), {line_elem("028113", {X, Y, 1234})}},
        {"symbol, size and angle 0", point_record("018501", X, Y, 1200, 0, 0, "PK12"),
         {text_elem("018501", X, Y, "@7 PK12", 100, {}, 1200, 9000)}},
        {"symbol by pattern, size 25 facing east", point_record("018599", X, Y, 5, 25, 90, "POZO 3"),
         {text_elem("018599", X, Y, "@9 POZO 3", 250, {}, 5)}},
        {"symbol without label", point_record("018501", X, Y, 5, 10, 360), {text_elem("018501", X, Y, "@7", 100, {}, 5, 9000)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own job from the one-record points file.
        Job job(points_file({c.record}));
        Outcome o = run_import(job);
        EXPECT_EQ(o.end, RunEnd::Completed);
        EXPECT_TRUE(o.messages.empty());
        // The element file is compared after `masked_elements`, against the encoding of exactly
        // the expected elements.
        EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.P")), element_file(c.written));
        // On a clean run the log holds only the header and the sheet record, each with a line end.
        // Point records are not copied to it.
        EXPECT_EQ(o.log, exchange_header('P', 1) + "\n" + sheet_record("30SVK1234N", 1) + "\n");
        // The four lines after the header: modalidad, characteristic, the sheet with its declared
        // count, and the count of records actually read.
        EXPECT_EQ(o.infos, listing(1, {"Urbana", "Plano urb. E 1/1000", "PLANO=30SVK1234N  Numero elementos=1      ",
                                       "Elementos leidos=1      "}));
    }
}

// Texts file of kind 'X'. The height scales with the header's escala: 25 gives 250 at 1/1000 and
// 125 at 1/500. Angle 450 maps like 90. Blank text writes no element at all, so the file is empty.
TEST(QuiranImport, TextsFile) {
    struct Case {
        const char* name;
        std::string record;
        int escala;
        std::vector<Elem> written;
    } cases[] = {
        {"height 25 at 1/1000, facing east", text_record("019001", X, Y, 25, 90, "CALLE MAYOR"), 1000,
         {text_elem("019001", X, Y, "CALLE MAYOR", 250)}},
        {"height 25 at 1/500, angle 450", text_record("019001", X, Y, 25, 450, "CALLE MAYOR"), 500,
         {text_elem("019001", X, Y, "CALLE MAYOR", 125)}},
        {"height 0", text_record("019001", X, Y, 0, 90, "A"), 1000, {text_elem("019001", X, Y, "A", 0)}},
        {"blank text", text_record("019001", X, Y, 25, 90, ""), 1000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are kind, element count, modalidad, characteristic and scale, which varies
        // per case; the single text record follows the sheet record.
        std::string file = exchange_header('X', 1, 'U', "P1", c.escala) + sheet_record("30SVK1234N", 1) + c.record;
        Job job(file);
        Outcome o = run_import(job);
        EXPECT_EQ(o.end, RunEnd::Completed);
        // Read without masking, unlike the points file.
        EXPECT_EQ(job.dir.read("SVK1234N.X"), element_file(c.written));
    }
}

// Angle rule shown by the table: ((90 − field) mod 360) × 100, kept in [0, 36000). For example, 91
// gives −1, then 359, then 35900. For 9999, 9999 − 27·360 = 279, and 90 − 279 = −189, giving 171
// and then 17100. Heights are escala × field / 100: 2000 × 999 / 100 = 19980, and a zero escala or
// field gives 0.
TEST(QuiranImport, AnglesAndHeights) {
    // Azimuths clockwise from north become hundredths counter-clockwise from east.
    struct Case {
        long field;
        std::int32_t angle;
    } angles[] = {{0, 9000}, {90, 0}, {91, 35900}, {450, 0}, {180, 27000}, {360, 9000}, {-90, 18000}, {9999, 17100}};
    // The streamed field names the failing case.
    for (const auto& c : angles) EXPECT_EQ(map_angle(c.field), c.angle) << c.field;
    struct Height {
        long escala, field;
        std::int32_t height;
    } heights[] = {{1000, 25, 250}, {500, 25, 125}, {1000, 7, 70}, {2000, 999, 19980}, {1000, 0, 0}, {0, 25, 0}};
    for (const auto& c : heights) EXPECT_EQ(map_height(c.escala, c.field), c.height) << c.escala << " " << c.field;
}

// Each header is followed by one sheet record and one point. The test checks the end, the full
// listing, the messages, whether an element file appeared, and that the header is always logged.
TEST(QuiranImport, HeaderVariants) {
    std::string pt = point_record("028113", X, Y, 1);
    struct Case {
        const char* name;
        std::string header;
        RunEnd end;
        std::vector<std::string> tail;  ///< listed after the six header lines
        std::vector<std::string> messages;
        bool element_file;
    } cases[] = {
        {"unknown modalidad", exchange_header('P', 1, 'X'), RunEnd::EndedEarly, {"!Error modalidad desconocida >X<"}, {}, false},
        {"rustica", exchange_header('P', 1, 'R', "OR"), RunEnd::Completed,
         {"R\xA3stica+Diseminado", "Ortofoto r\xA3stica", "PLANO=30SVK123  Numero elementos=1      ",
          "Elementos leidos=1      "}, {}, true},
        {"unknown characteristic", exchange_header('P', 1, 'U', "ZZ"), RunEnd::Completed,
         {"Urbana", "Caracteristica de modalidad desconocida\n", "FICHERO de Puntos",
          "PLANO=30SVK1234N  Numero elementos=1      ", "Elementos leidos=1      "}, {}, true},
        {"unknown kind", exchange_header('Q', 1, 'U', "O5"), RunEnd::EndedEarly, {"Urbana", "Ortofoto   E 1/5000"},
         {"FICHERO Desconocido"}, false},
        {"unknown kind and characteristic", exchange_header('Q', 1, 'U', "Z1"), RunEnd::EndedEarly,
         {"Urbana", "Caracteristica de modalidad desconocida\n", "FICHERO Desconocido"}, {}, false},
        {"attributes file", exchange_header('A', 1, 'U', "  "), RunEnd::Completed, {"Urbana", "Modalidad distinta"}, {}, false},
        {"no elements", exchange_header('P', 0), RunEnd::Completed, {"Urbana", "Plano urb. E 1/1000"}, {}, false},
        {"blank modalidad", exchange_header('P', 1, ' '), RunEnd::EndedEarly, {"Otras modalidades", "Plano urb. E 1/1000"},
         {"!Error modalidad en blanco: los planos no tienen nombre de fichero"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.header + sheet_record("30SVK1234N", 1) + pt);
        Outcome o = run_import(job);
        EXPECT_EQ(o.end, c.end);
        // Expected listing: the tail, with the five header lines put in front.
        std::vector<std::string> want(c.tail);
        want.insert(want.begin(), kHeaderListing.begin(), kHeaderListing.end());
        // The count line is taken from header columns 75–80 with the first five characters
        // dropped, leaving one digit. For example, "     1" gives "1", which is enough for the 0
        // and 1 counts used here.
        want.insert(want.begin() + 5, "Numero total de elementos=" + std::string(c.header.substr(74, 6)).erase(0, 5));
        EXPECT_EQ(o.infos, want);
        EXPECT_EQ(o.messages, c.messages);
        // Either name counts, so the check does not depend on the name a given modalidad gives the
        // sheet.
        EXPECT_EQ(job.dir.exists("SVK1234N.P") || job.dir.exists("123.P"), c.element_file);
        // Even runs that end early have logged the 80-character header plus a line end.
        EXPECT_EQ(o.log.substr(0, 81), c.header + "\n");
    }
}

// Case notes. With six records but a sheet of five, the sixth point is read as the next sheet
// record, and its first character '0' ends the run. That stray record still lands in the log after
// the sheet line, and the file for the first sheet stays. With line ends but a length of 80, the
// second record starts with '\n'. Length 81 accepts LF or CRLF, and the log keeps only '\n'. A
// length of "-1" reads 80. A file shorter than its counts still completes.
TEST(QuiranImport, SheetRecords) {
    std::string pt = point_record("028113", X, Y, 1);
    struct Case {
        const char* name;
        std::string file;
        const char* record_length;
        RunEnd end;
        std::vector<std::string> messages;
        std::string log_tail;  ///< QUIRAN.ERR after the header line
        std::vector<std::string> files;
    } cases[] = {
        {"more records than the sheet says", exchange_header('P', 6) + sheet_record("30SVK1234N", 5) + pt + pt + pt + pt + pt + pt,
         "80", RunEnd::EndedEarly, {"!Error el primer caracter del segundo registro es <0>"},
         sheet_record("30SVK1234N", 5) + "\n" + pt, {"SVK1234N.P"}},
        {"line ends read with 80", exchange_header('P', 1) + "\n" + sheet_record("30SVK1234N", 1) + "\n" + pt + "\n",
         "80", RunEnd::EndedEarly, {"!Error el primer caracter del segundo registro es <\n>"}, "", {}},
        {"line ends read with 81", exchange_header('P', 1) + "\n" + sheet_record("30SVK1234N", 1) + "\n" + pt + "\n",
         "81", RunEnd::Completed, {}, sheet_record("30SVK1234N", 1) + "\n", {"SVK1234N.P"}},
        {"CRLF line ends read with 81", exchange_header('P', 1) + "\r\n" + sheet_record("30SVK1234N", 1) + "\r\n" + pt + "\r\n",
         "81", RunEnd::Completed, {}, sheet_record("30SVK1234N", 1) + "\n", {"SVK1234N.P"}},
        {"-1 reads 80", exchange_header('P', 1) + sheet_record("30SVK1234N", 1) + pt, "-1", RunEnd::Completed, {},
         sheet_record("30SVK1234N", 1) + "\n", {"SVK1234N.P"}},
        {"two sheets", exchange_header('P', 3) + sheet_record("30SVK1234N", 1) + pt + sheet_record("30SVK1235N", 2) + pt + pt,
         "80", RunEnd::Completed, {}, sheet_record("30SVK1234N", 1) + "\n" + sheet_record("30SVK1235N", 2) + "\n",
         {"SVK1234N.P", "SVK1235N.P"}},
        {"file ends early", exchange_header('P', 9) + sheet_record("30SVK1234N", 5) + pt, "80", RunEnd::Completed, {},
         sheet_record("30SVK1234N", 5) + "\n", {"SVK1234N.P"}},
        {"a name leaving the directory", exchange_header('P', 1) + sheet_record("30/../../x", 1) + pt, "80",
         RunEnd::EndedEarly, {"Nombre de plano no valido >/../../x.P<\n"}, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.file);
        Outcome o = run_import(job, c.record_length);
        EXPECT_EQ(o.end, c.end);
        EXPECT_EQ(o.messages, c.messages);
        // The log starts with the file's first 80 bytes, which is the header, then a line end,
        // then `log_tail`.
        EXPECT_EQ(o.log, exchange_header('P', 0).substr(0, 0) + c.file.substr(0, 80) + "\n" + c.log_tail);
        std::vector<std::string> found;
        // Only names ending exactly in ".P" are gathered, so a leftover ".P.tmp" is not counted
        // here.
        for (const auto& e : std::filesystem::directory_iterator(job.dir.path)) {
            std::string n = e.path().filename().string();
            if (n.size() > 2 && n.substr(n.size() - 2) == ".P") found.push_back(n);
        }
        // Sorted because `directory_iterator` gives no order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.files);
    }
}

// Declared totals of 9 and 5 are listed as they stand, while "Elementos leidos" counts only the
// two records present. Both are written.
TEST(QuiranImport, ListsSheetsAndCountsOfAFileThatEndsEarly) {
    std::string pt = point_record("028113", X, Y, 1);
    Job job(exchange_header('P', 9) + sheet_record("30SVK1234N", 5) + pt + pt);
    Outcome o = run_import(job);
    EXPECT_EQ(o.infos, listing(9, {"Urbana", "Plano urb. E 1/1000", "PLANO=30SVK1234N  Numero elementos=5      ",
                                   "Elementos leidos=2      "}));
    EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.P")),
              element_file({line_elem("028113", {X, Y, 1}), line_elem("028113", {X, Y, 1})}));
}

// A non-empty existing sheet file asks once. "No" ends the run and leaves the old bytes; "yes"
// replaces them. Either way no .tmp file is left behind. `OTRO.P` must not trigger a question.
TEST(QuiranImport, OverwriteQuestion) {
    std::string file = exchange_header('P', 1) + sheet_record("30SVK1234N", 1) + point_record("028113", X, Y, 1);
    const std::string question = "El PLANO SVK1234N.P ya existe se SOBRESCRIBE\nCONTINUAR ?";
    for (bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        Job job(file);
        job.dir.write("SVK1234N.P", "old drawing");
        job.dir.write("OTRO.P", "");
        // The third argument is the answer given to the overwrite question.
        Outcome o = run_import(job, "80", answer);
        EXPECT_EQ(o.end, answer ? RunEnd::Completed : RunEnd::EndedEarly);
        EXPECT_EQ(o.messages, std::vector<std::string>{question});
        // Index 9 is the first line of the question, right after the sheet's "PLANO=" line at
        // index 8.
        EXPECT_EQ(o.infos[9], "El PLANO SVK1234N.P ya existe se SOBRESCRIBE");
        if (answer)
            EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.P")), element_bytes(line_elem("028113", {X, Y, 1})));
        else
            EXPECT_EQ(job.dir.read("SVK1234N.P"), "old drawing");
        EXPECT_FALSE(job.dir.exists("SVK1234N.P.tmp"));
    }
    // An empty file is replaced without asking; a name differing in case is the same file.
    Job job(file);
    job.dir.write("SVK1234N.P", "");
    EXPECT_TRUE(run_import(job).messages.empty());
    // The existing file is found under a lower-case name. After "yes" the data goes into that
    // file, and no upper-case twin is created.
    Job other(file);
    other.dir.write("svk1234n.p", "old drawing");
    Outcome o = run_import(other, "80", true);
    EXPECT_EQ(o.messages, std::vector<std::string>{question});
    EXPECT_FALSE(other.dir.exists("SVK1234N.P"));
    EXPECT_EQ(masked_elements(other.dir.read("svk1234n.p")), element_bytes(line_elem("028113", {X, Y, 1})));
}

// Each case stops the run before any element is written. `log_created` says whether the run had
// already recreated QUIRAN.ERR. The cases with an empty `messages` end with no box of their own;
// `EarlyEndsExplained` checks their second line.
TEST(QuiranImport, RunEndsBeforeReading) {
    std::string file = exchange_header('P', 1) + sheet_record("30SVK1234N", 1) + point_record("028113", X, Y, 1);
    struct Case {
        const char* name;
        void (*prepare)(Job&, QuiranOptions&);
        std::vector<std::string> messages;
        bool log_created;
    } cases[] = {
        {"no exchange file", [](Job&, QuiranOptions& o) { o.exchange = "NADA"; },
         {"No se puede abrir el fichero de catastro NADA"}, false},
        {"empty exchange file", [](Job& j, QuiranOptions&) { j.dir.write("E", ""); },
         {"El fichero de catastro E est\xA0 vac\xA1o"}, true},
        {"log cannot be created", [](Job& j, QuiranOptions&) { std::filesystem::create_directory(j.dir.file("QUIRAN.ERR")); },
         {"No se puede crear el fichero QUIRAN.ERR"}, false},
        {"no database directory", [](Job&, QuiranOptions& o) { o.db_directory.clear(); },
         {"Falta directorio Base de Datos"}, true},
        {"no catalog", [](Job& j, QuiranOptions&) { std::remove(j.dir.file("CATDBS.DBF").c_str()); }, {}, true},
        {"table not in the catalog", [](Job&, QuiranOptions& o) { o.table = "PARCELAS"; }, {}, true},
        {"table listed but missing", [](Job& j, QuiranOptions&) { std::remove(j.dir.file("TAB.DBF").c_str()); },
         {"Error al abrir la base de datos"}, true},
        {"no QUIRAN.TAB", [](Job& j, QuiranOptions&) { std::remove(j.dir.file("QUIRAN.TAB").c_str()); },
         {"NO encuentro QUIRAN.TAB"}, true},
        {"QUIRAN.TAB without entries", [](Job& j, QuiranOptions&) { j.dir.write("QUIRAN.TAB", "/ nada\n"); }, {}, true},
        {"record length 0", [](Job&, QuiranOptions& o) { o.record_length = "0"; }, {"Longitud registro no valida: 0"}, false},
        {"record length too long", [](Job&, QuiranOptions& o) { o.record_length = "5000"; },
         {"Longitud registro no valida: 5000"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(file);
        // Kept to prove that no case rewrites the table.
        std::string table = job.dir.read("TAB.DBF");
        QuiranOptions o;
        o.exchange = "E";
        o.db_directory = job.dir.path;
        o.clock_ms = [] { return std::int64_t{0}; };  // no second boundary to cross
        c.prepare(job, o);
        // Plant an old log unless the case put a directory there, so the later comparison shows
        // whether the run recreated it.
        if (!job.dir.exists("QUIRAN.ERR")) job.dir.write("QUIRAN.ERR", "old log");
        // The relative exchange name "E" is opened from the job folder.
        ChangeDir cd(job.dir.path);
        RecordingFrontEnd fe;
        Hooks hooks{&fe};
        EXPECT_EQ(quiran_run(hooks, o), RunEnd::EndedEarly);
        EXPECT_EQ(fe.messages, c.messages);
        // The closing box follows every run.
        ASSERT_FALSE(fe.infos.empty());
        EXPECT_EQ(fe.infos.back(), "Fin del proceso\nTiempo empleado  00:00");
        EXPECT_EQ(fe.beeps, 1);
        EXPECT_FALSE(job.dir.exists("SVK1234N.P"));
        // Some cases delete the table on purpose.
        if (job.dir.exists("TAB.DBF")) {
            EXPECT_EQ(job.dir.read("TAB.DBF"), table);
        }
        // When QUIRAN.ERR is a directory there is no log content to compare.
        if (!std::filesystem::is_directory(job.dir.file("QUIRAN.ERR"))) {
            // The old text survives exactly when the run did not get as far as creating the log.
            EXPECT_EQ(job.dir.read("QUIRAN.ERR") == "old log", !c.log_created);
        }
    }
}

namespace {

// Counts the clock's readings: the first is the start, the next the end.
std::int64_t g_readings[2];
// Counts calls to the clock, and is reset before each case.
int g_read = 0;
// Returns the start on even reads and the end on odd ones. A third read would return the start
// again, and the `g_read == 2` check catches it.
std::int64_t scripted_clock() { return g_readings[g_read++ % 2]; }

// Records the explaining lines as well.
struct ExplainingFrontEnd : RecordingFrontEnd {
    // Collects each explaining line; the code page is ignored.
    std::vector<std::string> explained;
    void explain(std::string_view t, CodePage) override { explained.emplace_back(t); }
};

}  // namespace

// The closing box's elapsed time comes from the clock in the options: whole
// seconds of the difference, however the run's start falls in a second.
TEST(QuiranImport, ClosingBoxTimeFromTheGivenClock) {
    // Only whole seconds of the difference count. 999→1001 is 2 ms and shows "00:00", even though
    // a second boundary falls in between. 500→61500 is 61 s, shown as "01:01". An hour shows
    // "60:00", so minutes are not carried into hours.
    const struct {
        std::int64_t start, end;
        const char* shown;
    } cases[] = {{999, 1001, "00:00"}, {0, 59999, "00:59"}, {500, 61500, "01:01"}, {0, 3600000, "60:00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // A header with zero elements and no sheet records, so the run reaches its end at once.
        Job job(exchange_header('P', 0));
        ChangeDir cd(job.dir.path);
        RecordingFrontEnd fe;
        Hooks hooks{&fe};
        QuiranOptions o;
        o.exchange = "E";
        o.db_directory = job.dir.path;
        g_readings[0] = c.start;
        g_readings[1] = c.end;
        g_read = 0;
        o.clock_ms = scripted_clock;
        quiran_run(hooks, o);
        // Exactly two readings are taken: one at the start and one for the closing box.
        EXPECT_EQ(g_read, 2);
        ASSERT_FALSE(fe.infos.empty());
        EXPECT_EQ(fe.infos.back(), std::string("Fin del proceso\nTiempo empleado  ") + c.shown);
    }
}

// Where the run ends with no message of its own, or with one that does not
// say what is missing, a second line says it, with the system's reason.
TEST(QuiranImport, EarlyEndsExplained) {
    struct Case {
        const char* name;
        void (*prepare)(Job&, QuiranOptions&);
        std::string explained;  ///< "{DIR}" stands for the job's folder
    } cases[] = {
        {"no catalog", [](Job& j, QuiranOptions&) { std::remove(j.dir.file("CATDBS.DBF").c_str()); },
         "No se puede abrir el cat\xA0logo {DIR}/CATDBS.DBF: No such file or directory"},
        {"catalog in a missing folder", [](Job&, QuiranOptions& o) { o.db_directory = "/nonexistent/bd"; },
         "No se puede abrir el cat\xA0logo /nonexistent/bd/CATDBS.DBF: No such file or directory"},
        {"table not in the catalog", [](Job&, QuiranOptions& o) { o.table = "PARCELAS"; },
         "La tabla PARCELAS no est\xA0 en el cat\xA0logo {DIR}/CATDBS.DBF"},
        {"no QUIRAN.TAB", [](Job& j, QuiranOptions&) { std::remove(j.dir.file("QUIRAN.TAB").c_str()); },
         "No se puede abrir QUIRAN.TAB en {DIR}: No such file or directory"},
        {"QUIRAN.TAB without entries", [](Job& j, QuiranOptions&) { j.dir.write("QUIRAN.TAB", "/ nada\n"); },
         "QUIRAN.TAB no tiene ninguna entrada"},
        {"a box that says it all: no second line", [](Job&, QuiranOptions& o) { o.db_directory.clear(); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(exchange_header('P', 0));
        QuiranOptions o;
        o.exchange = "E";
        o.db_directory = job.dir.path;
        c.prepare(job, o);
        ChangeDir cd(job.dir.path);
        ExplainingFrontEnd fe;
        Hooks hooks{&fe};
        EXPECT_EQ(quiran_import(hooks, o), RunEnd::EndedEarly);
        std::string want = c.explained;
        // {DIR} becomes the current directory, which is the job folder after `ChangeDir`. Each
        // expected text holds at most one {DIR}.
        if (auto at = want.find("{DIR}"); at != std::string::npos) want.replace(at, 5, current_directory());
        // An empty expectation means `explain` must not be called at all.
        EXPECT_EQ(fe.explained, want.empty() ? std::vector<std::string>{} : std::vector<std::string>{want});
    }
}

// A directory at one temporary-looking name and a symlink at another must not disturb the run.
// Both sheets are written and the symlink's target keeps its bytes.
TEST(QuiranImport, PlantedTemporaryNamesAreNotUsed) {
    std::string file = exchange_header('P', 2) + sheet_record("30SVK1234N", 1) + point_record("028113", X, Y, 1) +
                       sheet_record("30SVK1235N", 1) + point_record("028113", X, Y, 2);
    Job job(file);
    std::filesystem::create_directory(job.dir.file("SVK1235N.P.tmp"));
    job.dir.write("elsewhere", "kept");
    std::filesystem::create_symlink(job.dir.file("elsewhere"), job.dir.file("SVK1234N.P.~0.0"));
    Outcome o = run_import(job);
    EXPECT_EQ(o.end, RunEnd::Completed);
    EXPECT_EQ(o.messages, std::vector<std::string>{});
    EXPECT_EQ(masked_elements(job.dir.read("SVK1234N.P")), element_bytes(line_elem("028113", {X, Y, 1})));
    EXPECT_EQ(masked_elements(job.dir.read("SVK1235N.P")), element_bytes(line_elem("028113", {X, Y, 2})));
    EXPECT_EQ(job.dir.read("elsewhere"), "kept");
}

TEST(QuiranImport, ElementFileThatCannotReplaceItsNameEndsTheRun) {
    std::string file = exchange_header('P', 2) + sheet_record("30SVK1234N", 1) + point_record("028113", X, Y, 1) +
                       sheet_record("30SVK1235N", 1) + point_record("028113", X, Y, 2);
    Job job(file);
    // A directory in the first sheet's place: the question is asked, the file cannot replace it.
    std::filesystem::create_directory(job.dir.file("SVK1234N.P"));
    job.dir.write("SVK1234N.P/x", "x");
    Outcome o = run_import(job);
    EXPECT_EQ(o.end, RunEnd::EndedEarly);
    EXPECT_EQ(o.messages, (std::vector<std::string>{"El PLANO SVK1234N.P ya existe se SOBRESCRIBE\nCONTINUAR ?",
                                                    "No se puede abrir SVK1234N.P\n"}));
    EXPECT_EQ(job.dir.read("SVK1234N.P/x"), "x");
    // The run stops at the first sheet, so the second sheet is never written.
    EXPECT_FALSE(job.dir.exists("SVK1235N.P"));
}

TEST(QuiranImport, FailedWritesEndTheRunAndKeepTheOldSheets) {
    std::string file = exchange_header('P', 3000) + sheet_record("30SVK1234N", 3000);
    for (int i = 0; i < 3000; ++i) file += point_record("028113", X, Y, i + 1);
    Job job(file);
    job.dir.write("SVK1234N.P", "old sheet");
    Outcome o;
    {
        ChangeDir cd(job.dir.path);
        // 3000 points exceed 4096 bytes, so a write fails partway through the sheet.
        FileSizeLimit limit(4096);
        RecordingFrontEnd fe;
        Hooks hooks{&fe};
        QuiranOptions opt;
        opt.exchange = "E";
        opt.db_directory = job.dir.path;
        o.end = quiran_import(hooks, opt);
        o.messages = fe.messages;
    }
    EXPECT_EQ(o.end, RunEnd::EndedEarly);
    ASSERT_FALSE(o.messages.empty());
    // The last message carries the system's reason for the failed write.
    EXPECT_EQ(o.messages.back(), "Error al escribir SVK1234N.P: File too large\n");
    // The previous sheet keeps its bytes, because the partial output does not replace it.
    EXPECT_EQ(job.dir.read("SVK1234N.P"), "old sheet");
}

TEST(QuiranImport, CancelEndsTheRunWithFilesClosed) {
    std::string file = exchange_header('P', 3000) + sheet_record("30SVK1234N", 3000);
    for (int i = 0; i < 3000; ++i) file += point_record("028113", X, Y, i + 1);
    Job job(file);
    ChangeDir cd(job.dir.path);
    volatile std::sig_atomic_t stop = 1;
    RecordingFrontEnd fe;
    // The front end is given the stop flag and a pump count; the run must then end early.
    fe.stop = &stop;
    fe.stop_after_pumps = 10;
    Hooks hooks{&fe, &stop};
    QuiranOptions o;
    o.exchange = "E";
    o.db_directory = job.dir.path;
    EXPECT_EQ(quiran_import(hooks, o), RunEnd::EndedEarly);
    // Something was written, but less than the full 3000 elements. The size is a whole number of
    // elements, so the file was closed on an element boundary.
    std::string written = masked_elements(job.dir.read("SVK1234N.P"));
    std::size_t one = element_bytes(line_elem("028113", {X, Y, 1})).size();
    EXPECT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), 3000 * one);
    EXPECT_EQ(written.size() % one, 0u);
    // Status text and progress are cleared when the cancelled run ends.
    EXPECT_EQ(fe.statuses.back(), "");
    EXPECT_EQ(fe.percents.back(), 0);
}

// Seconds become mm:ss, so 61 gives "01:01", and minutes run past 59 as in 3600 giving "60:00".
TEST(QuiranImport, ClosingText) {
    EXPECT_EQ(closing_text(61), "Fin del proceso\nTiempo empleado  01:01");
    EXPECT_EQ(closing_text(59), "Fin del proceso\nTiempo empleado  00:59");
    EXPECT_EQ(closing_text(3600), "Fin del proceso\nTiempo empleado  60:00");
}
