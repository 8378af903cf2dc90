// Tests of QUIRAN's command line, and of the round trip exports -> QUIRAN -> exports.
#include <gtest/gtest.h>

#include <filesystem>

#include "kernel/cli.h"
#include "quiran/tests/quiran_fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

// Every test element is placed at this one point.
constexpr std::int32_t X = 41350000, Y = 442470000;

// A rural points exchange: a P header with total 2 and characteristic OR, then sheet 30SVK1234N
// announcing 2 elements, then two point records.
std::string points_job() {
    return exchange_header('P', 2, 'R', "OR") + sheet_record("30SVK1234N", 2) + point_record("028113", X, Y, 1) +
           point_record("018501", X, Y, 5, 25, 90, "PK12");
}

// What a run lists for points_job. Fixed-width header fields keep their blanks, and "%-7ld" pads
// the element count to seven characters.
const std::string kListing =
    "TERMINO MUNICIPAL=MUNICIPIO DE PRUEBA       \n"
    "Codigo Gerencia=123  Codigo Municipio=456\n"
    "Total bloques=1  Numero de bloque=1\n"
    "Clave Empresa=EMPRESA Fecha edicion=0112026\n"
    "Huso geografico=30  Escala=1/1000\n"
    "Numero total de elementos=2\n"
    "R\xC3\xBAstica+Diseminado\n"
    "Ortofoto r\xC3\xBAstica\n"
    "PLANO=30SVK123  Numero elementos=2      \n";
// The closing time is printed after every run, even one that ended before reading anything; short
// runs show 00:00.
const std::string kClosing = "Fin del proceso\nTiempo empleado  00:00\n";
// The summary of a run that wrote QUIRAN.ERR without an error line.
const std::string kSummary = "QUIRAN: QUIRAN.ERR: sin problemas\n";

}  // namespace

// Each case runs the program in a fresh job directory and checks the exit status, both outputs and
// whether 123.P was replaced.
TEST(QuiranCommandLine, Runs) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool existing;  ///< 123.P holds an old drawing before the run
        int status;
        std::string out, err;
        bool replaced;
    } cases[] = {
        {"plain run", {"E"}, false, 0, kListing + "Elementos leidos=2      \n" + kClosing, kSummary, true},
        {"existing file, no terminal, no --yes", {"E"}, true, 1,
         kListing + "El PLANO 123.P ya existe se SOBRESCRIBE\n" + kClosing, kSummary, false},
        {"existing file with --yes", {"E", "--yes"}, true, 0,
         kListing + "El PLANO 123.P ya existe se SOBRESCRIBE\nElementos leidos=2      \n" + kClosing, kSummary, true},
        {"empty database directory", {"E", "--db="}, false, 1, kClosing, "Falta directorio Base de Datos\n" + kSummary,
         false},
        {"table not in the catalog", {"E", "--table", "PARCELAS"}, false, 1, kClosing,
         "La tabla PARCELAS no est\xC3\xA1 en el cat\xC3\xA1logo {DIR}/CATDBS.DBF\n" + kSummary, false},
        {"record length", {"E", "--record-length=0"}, false, 1, kClosing, "Longitud registro no valida: 0\n", false},
        {"no exchange file", {}, false, 1, kClosing, "No se puede abrir el fichero de catastro \n", false},
        {"-q: no summary", {"E", "-q"}, false, 0, kListing + "Elementos leidos=2      \n" + kClosing, "", true},
    };
    // Without --yes and with no terminal, the overwrite question is refused, so the run ends with
    // status 1 and the old drawing stays. "--record-length=0" fails before QUIRAN.ERR exists, so
    // no summary follows. With no exchange file, the empty name leaves a blank before the line
    // end. -q drops the summary.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(points_job());
        if (c.existing) job.dir.write("123.P", "old drawing");
        Result r = run_program(bin("QUIRAN"), c.args, job.dir.path);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        std::string err = c.err;
        // The catalog path holds the temporary directory, which is known only once the job exists.
        if (auto at = err.find("{DIR}"); at != std::string::npos) err.replace(at, 5, job.dir.path);
        EXPECT_EQ(r.err, err);
        std::string drawing = job.dir.read("123.P");
        // A replaced file is one that is non-empty and differs from the old drawing.
        EXPECT_EQ(!drawing.empty() && drawing != "old drawing", c.replaced);
    }
}

// Covers -C, a database directory elsewhere, a lower-case table name, an exchange name typed in
// another case, and CR LF line ends.
TEST(QuiranCommandLine, DirectoriesTableAndLineEnds) {
    Job job;
    std::filesystem::create_directory(job.dir.file("db"));
    // The catalog lists PARCELAS under number 4, while the run is given "parcelas".
    job.dir.write("db/CATDBS.DBF", dbf_catalog({{4, "PARCELAS"}}));
    job.dir.write("db/PARCELAS.DBF", dbf_table(parcel_fields(), {}));
    std::filesystem::create_directory(job.dir.file("work"));
    // QUIRAN.TAB in the working folder maps code 018501 to 7, which shows as "@7 " before PK12 in
    // the element written.
    job.dir.write("work/QUIRAN.TAB", "018501 7\n");
    std::string file;
    // Each 80-character record is followed by CR LF, and the run is told that records are 81 long.
    for (std::size_t i = 0; i < points_job().size(); i += 80) file += points_job().substr(i, 80) + "\r\n";
    job.dir.write("work/E.txt", file);
    // -C work makes the exchange, QUIRAN.TAB and the element file relative to work. The exchange
    // is typed e.TXT, while the file was written as E.txt.
    Result r = run_program(bin("QUIRAN"),
                           {"-C", "work", "e.TXT", "--db", job.dir.file("db"), "--table", "parcelas", "--record-length", "81"},
                           job.dir.path);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kListing + "Elementos leidos=2      \n" + kClosing);
    EXPECT_EQ(masked_elements(job.dir.read("work/123.P")),
              element_file({line_elem("028113", {X, Y, 1}), text_elem("018501", X, Y, "@7 PK12", 250, {}, 5)}));
    // Two exchange files, or an unknown option, are usage errors with status 2.
    EXPECT_EQ(run_program(bin("QUIRAN"), {"E", "F"}, job.dir.path).status, 2);
    EXPECT_EQ(run_program(bin("QUIRAN"), {"--nada"}, job.dir.path).status, 2);
}

// Every graphical program's --help: usage, every option with its default,
// the files read and written, the exit statuses and an example, in Spanish.
TEST(EveryProgram, HelpAPersonCanUse) {
    const struct {
        const char* program;
        std::vector<std::string> options;  ///< besides -C, -q, --quiet, --gui, --help, --version
    } programs[] = {
        {"puntos", {}},
        {"textos", {}},
        {"tramos", {"--size", "--codes"}},
        {"superficies", {"--db", "--refs", "--manzana-duplicada", "--ref-catastral", "--calle-cero", "--portal-cero"}},
        {"atributos", {}},
        {"QUIRAN", {"--table", "--db", "--record-length", "--yes"}},
    };
    // All programs run in one empty directory, since --help needs no input.
    TempDir d;
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        Result r = run_program(bin(p.program), {"--help"}, d.path);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The usage line must start the output.
        EXPECT_EQ(r.out.rfind(std::string("Uso: ") + p.program + " [-C DIR] [-q] [--gui]", 0), 0u) << r.out;
        for (const char* section : {"\nOpciones:\n", "\nFicheros le\xC3\xAD" "dos:\n", "\nFicheros escritos",
                                    "\nEstado de salida:\n  0  ", "\n  1  ", "\n  2  error de uso", "\nEjemplo:\n  "})
            EXPECT_NE(r.out.find(section), std::string::npos) << section;
        std::vector<std::string> options = p.options;
        for (const char* o : {"-C DIR", "-q, --quiet", "--gui", "--help", "--version"}) options.emplace_back(o);
        for (const std::string& o : options) EXPECT_NE(r.out.find("\n  " + o), std::string::npos) << o;
        // An option that takes a value says its default.
        for (const std::string& o : p.options) {
            std::size_t at = r.out.find("\n  " + o + " ");
            // --yes and the -cero options take no value and state no default. An option not
            // followed by a blank in the text is skipped as well.
            if (at == std::string::npos || o == "--yes" || o.find("-cero") != std::string::npos) continue;
            // When no option follows, next is npos and substr takes the rest of the output.
            std::size_t next = r.out.find("\n  -", at + 1);
            EXPECT_NE(r.out.substr(at, next - at).find("Por defecto:"), std::string::npos) << o;
        }
        // No line wider than a terminal.
        std::size_t start = 0;
        for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = r.out.substr(start, nl - start);
            std::size_t chars = 0;
            // UTF-8 continuation bytes (10xxxxxx) are not counted, so width is measured in
            // characters: a two-byte letter counts once.
            for (unsigned char c : line) chars += (c & 0xC0) != 0x80;
            EXPECT_LE(chars, 80u) << line;
        }
    }
}

// A value that is not what the option takes is a usage error, with a message.
TEST(EveryProgram, BadOptionValuesAreUsageErrors) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"tramos", {"--size", "abc"}, "tramos: --size 'abc' is not a whole number of megabytes\n"},
        {"tramos", {"--size="}, "tramos: --size '' is not a whole number of megabytes\n"},
        {"QUIRAN", {"E", "--record-length", "x"}, "QUIRAN: --record-length 'x' is not a whole number\n"},
        {"QUIRAN", {"E", "--record-length=8O"}, "QUIRAN: --record-length '8O' is not a whole number\n"},
    };
    // Each case gives tramos --size or QUIRAN --record-length a value that is not a whole number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        Job job(points_job());
        Result r = run_program(bin(c.program), c.args, job.dir.path);
        // A usage error stops before any run, so neither T.1 nor QUIRAN.ERR may appear.
        EXPECT_EQ(r.status, kExitUsage);
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(job.dir.exists("T.1"));
        EXPECT_FALSE(job.dir.exists("QUIRAN.ERR"));
    }
}

// Names typed by the operator are shown as typed, not re-decoded from the
// code page of the message around them; the explaining line of superficies.
TEST(EveryProgram, TypedNamesAndExplainedPaths) {
    // An exchange name holding non-ASCII bytes must come back byte for byte in the open failure.
    Job job(points_job());
    Result r = run_program(bin("QUIRAN"), {"HOJAS_\xC3\xB1"}, job.dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No se puede abrir el fichero de catastro HOJAS_\xC3\xB1\n");
    // With a CATASTRO.TAB present and -q given, puntos writes only the failed open to stderr,
    // again with the name as typed.
    job.dir.write("CATASTRO.TAB", "*\n");
    r = run_program(bin("puntos"), {"-q", "HOJAS_\xC3\xB1"}, job.dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No se puede abrir el archivo  HOJAS_\xC3\xB1\n");

    TempDir d;
    d.write("TREN", header_line('U', 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n");
    d.write("CATASTRO.TAB", "*\n");
    d.write("SVK1234N.bin", element_file({text("145101", X, Y, "12", 350, 0, 0, {{2, 1, ""}})}));
    // The database directory does not exist. superficies prints the catalog path on one line and
    // then the reason on the explaining line.
    r = run_program(bin("superficies"), {"-q", "--db", "/nonexistent"}, d.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "/nonexistent/CATDBS.DBF\n"
                     "No se puede abrir el cat\xC3\xA1logo /nonexistent/CATDBS.DBF: No such file or directory\n");
}

// The four exports of a job, their exchange files imported back, the element
// files put together and exported again give the same exchange files.
TEST(QuiranRoundTrip, ExportsImportExports) {
    // The round trip needs all four exports built; a missing one fails the test at once.
    for (const char* program : {"puntos", "textos", "tramos", "superficies"})
        ASSERT_TRUE(std::filesystem::exists(bin(program))) << program << " is not built";
    const std::vector<FieldDef> fields = {{"REGISTRO", 'N', 10}, {"MANZANA", 'C', 5}, {"PARCELA", 'C', 3},
                                          {"EJE_VIA", 'N', 5},   {"NPOLICIA", 'C', 4}, {"DUPLICADO", 'C', 1}};
    TempDir job;
    job.write("TREN", header_line('U', 30, 1000) + "\n" + sheet_line("30SVK1234N") + "\n");
    job.write("CATASTRO.TAB", "*\n");
    job.write("CATDBS.DBF", dbf_catalog({{2, "PARCELAS"}}));
    // The source parcel records are block 00012 with parcels 1 and 103, the numbers the urban
    // labels "01" and "A3" decode to.
    job.write("PARCELAS.DBF", dbf_table_of(fields, {{"1", "00012", "1", "123", "15", "B"}, {"2", "00012", "103", "123", "17", ""}}));
    std::vector<Elem> elems = {
        // Segments: an axis with its own street and a foreign one, a parcel line.
        line("030102", {X, Y, 6500, X + 1000, Y, 6500, X + 2000, Y + 500, 6510, X + 3000, Y + 500, 6520},
             {{1, 5, ""}, {1, 6, "030202"}}),
        line("111201", {X, Y + 100, 6500, X, Y + 900, 6500}),
        // Points: a survey point, a point with its fixed symbol size, a symbol.
        line("018101", {X + 10, Y + 10, 6543}),
        line("168113", {X + 20, Y + 20, 6544}),
        text("018501", X + 30, Y + 30, "@7 PK12", 250, 0, 6545),
        // Texts.
        text("019001", X + 40, Y + 40, "CALLE MAYOR", 300, 0),
        text("019001", X + 50, Y + 50, "PLAZA", 200, 4500),
        // Surface labels referring to the parcel records.
        text("145101", X + 60, Y + 60, "12", 350, 0, 0, {{2, 1, ""}, {2, 2, ""}}),
        text("145201", X + 70, Y + 70, "01", 200, 0, 0, {{2, 1, ""}}),
        text("145201", X + 80, Y + 80, "A3", 200, 0, 0, {{2, 2, ""}}),
        text("145501", X + 90, Y + 90, "II+TZA", 150, 0, 0, {{2, 1, ""}}),
        text("146001", X + 99, Y + 99, "JARDIN", 150),
    };
    job.write("SVK1234N.bin", element_file(elems));
    const std::vector<std::pair<std::string, std::vector<std::string>>> exports = {
        {"tramos", {}}, {"puntos", {}}, {"textos", {}}, {"superficies", {}}};
    for (const auto& [program, args] : exports) {
        Result r = run_program(bin(program), args, job.path);
        ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    }

    TempDir again;
    again.write("TREN", job.read("TREN"));
    again.write("CATASTRO.TAB", "*\n");
    // The import's default table name TAB is the one placed in the catalog, so no --table is
    // needed. At the end, the records appended to it are compared with the labels' parcels:
    // PARCELA comes back as "01" and NPOLICIA as "0015", in the widths the exchange carries.
    again.write("CATDBS.DBF", dbf_catalog({{2, "TAB"}}));
    again.write("TAB.DBF", dbf_table(fields, {}));
    again.write("QUIRAN.TAB", "018501 7\n");
    std::string drawing;
    // Each exchange file is imported alone. Its element file, SVK1234N.T, .P, .X or .S, is
    // appended to the drawing in that order, and the exchange file is then removed.
    for (const char* exchange : {"T.1", "P", "X", "S"}) {
        again.write(exchange, job.read(exchange));
        Result r = run_program(bin("QUIRAN"), {exchange}, again.path);
        ASSERT_EQ(r.status, 0) << exchange << ": " << r.err;
        // The file T.1 is of kind T, which is the extension of its element file.
        std::string kind = exchange == std::string("T.1") ? "T" : exchange;
        drawing += again.read("SVK1234N." + kind);
        std::remove(again.file(exchange).c_str());
    }
    // The concatenated element files form the drawing that the second round of exports reads.
    again.write("SVK1234N.bin", drawing);
    for (const auto& [program, args] : exports) {
        Result r = run_program(bin(program), args, again.path);
        ASSERT_EQ(r.status, 0) << program << ": " << r.err;
    }
    // Records written: header, sheet and data records (the attributes file: its lines).
    const std::pair<const char*, std::size_t> sizes[] = {
        {"T.1", 80 * (2 + 2 + 1 + 2 + 1)}, {"A", 81 + 2 * 69}, {"P", 80 * 5}, {"X", 80 * 4}, {"S", 80 * 7}};
    for (const auto& [exchange, size] : sizes) {
        SCOPED_TRACE(exchange);
        EXPECT_EQ(job.read(exchange).size(), size);
        // Exported a second time, every exchange file must equal the first export byte for byte.
        EXPECT_EQ(again.read(exchange), job.read(exchange));
    }
    // The parcel records appended by the import are those the labels referred to.
    EXPECT_EQ(again.read("TAB.DBF"),
              dbf_table(fields, {dbf_record(fields, {"1", "00012", "01", "00123", "0015", "B"}),
                                 dbf_record(fields, {"2", "00012", "103", "00123", "0017", ""})}));
}

// The bundled sample job: its exchange files are what the exports write, and
// they come back through QUIRAN. A block label gets a reference to every
// parcel of its block, so the sheet code of a block record, looked up in
// REFCAT.TXT under the block's last parcel, may differ from the one of its
// first parcel: those records alone may not survive.
TEST(QuiranRoundTrip, SampleJob) {
    // The sample is copied into a temporary job so the exports do not write into the source tree.
    const std::string sample = std::string(CADASTRO_SOURCE_DIR) + "/samples/job";
    const char* const exchanges[] = {"T.1", "P", "X", "S"};
    TempDir job;
    std::filesystem::copy(sample, job.path, std::filesystem::copy_options::recursive |
                                                std::filesystem::copy_options::overwrite_existing);
    for (const char* program : {"tramos", "puntos", "textos", "superficies"})
        ASSERT_EQ(run_program(bin(program), {}, job.path).status, 0) << program;
    // The stored exchange files must match what the exports write now; the message says how to
    // refresh them.
    for (const char* exchange : exchanges)
        EXPECT_TRUE(job.read(exchange) == read_file(sample + "/" + exchange))
            << "samples/job/" << exchange << " is not what the exports write: run tramos, puntos, textos and "
            << "superficies in a copy of samples/job and copy " << exchange << " back";

    TempDir again;
    for (const char* name : {"TREN", "CATASTRO.TAB", "CATDBS.DBF", "REFCAT.TXT", "QUIRAN.TAB", "T.1", "P", "X", "S"})
        again.write(name, job.read(name));
    // The active table: the parcel table without its records.
    std::string table = job.read("PARCELAS.DBF");
    ASSERT_GT(table.size(), 32u);
    // In a dBASE file, bytes 8-9 hold the header length (little-endian) and bytes 4-7 the record
    // count. Keeping the header, zeroing the count and adding the 0x1A end mark gives the same
    // table with no records.
    std::size_t header = static_cast<unsigned char>(table[8]) | static_cast<unsigned char>(table[9]) << 8;
    std::string empty = table.substr(0, header) + "\x1A";
    std::fill(empty.begin() + 4, empty.begin() + 8, '\0');
    again.write("PARCELAS.DBF", empty);
    for (const char* exchange : exchanges) {
        // --yes lets each import overwrite an element file already present without asking.
        Result r = run_program(bin("QUIRAN"), {exchange, "--table", "PARCELAS", "--yes"}, again.path);
        ASSERT_EQ(r.status, 0) << exchange << ": " << r.err;
    }
    std::string tren = job.read("TREN");
    int sheets = 0;
    // Each sheet line follows a line end and starts with '/'. The 8 characters from its fourth
    // byte are the file base, the last 8 of the urban sheet name.
    for (std::size_t at = tren.find("\n/"); at != std::string::npos; at = tren.find("\n/", at + 1), ++sheets) {
        std::string base = tren.substr(at + 4, 8);
        std::string drawing;
        for (const char* kind : {".T", ".P", ".X", ".S"}) drawing += again.read(base + kind);
        EXPECT_FALSE(drawing.empty()) << base;
        again.write(base + ".bin", drawing);
    }
    // The sample job holds four sheets.
    EXPECT_EQ(sheets, 4);
    for (const char* program : {"tramos", "puntos", "textos", "superficies"})
        ASSERT_EQ(run_program(bin(program), {}, again.path).status, 0) << program;
    for (const char* exchange : {"T.1", "A", "P", "X"}) EXPECT_EQ(again.read(exchange), job.read(exchange)) << exchange;
    // Only S may change. It is split into records, and the loop allows one 145101 record whose
    // bytes 62 to 68 differ.
    std::vector<std::string> before = records(job.read("S")), after = records(again.read("S"));
    ASSERT_EQ(after.size(), before.size());
    int differing = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (after[i] == before[i]) continue;
        ++differing;
        EXPECT_EQ(before[i].substr(1, 6), "145101") << before[i];
        // Outside bytes 62 to 68, the differing record must match byte for byte.
        EXPECT_EQ(after[i].substr(0, 62) + after[i].substr(69), before[i].substr(0, 62) + before[i].substr(69));
    }
    EXPECT_LE(differing, 1);
}
