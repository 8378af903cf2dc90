// Tests of the export run skeleton: sheet records, counts, write-backs and run endings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "kernel/export_run.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::test;

namespace {

// One record per line element, carrying its code and the sequence number.
void stub_convert(ExportRun& run, const Element& e) {
    // Only elements of kind 'C' become records. The text elements in these sheets produce none, so
    // they add nothing to any count, and a sheet holding only texts is left with no records.
    if (e.kind != 'C') return;
    char rec[96];
    // The record is 1 + 6 + 6 + 67 = 80 characters: 'R', the code left-justified in six columns,
    // the next sequence number zero-padded to six digits, then blanks. With code "010101" and
    // record_total 0 it begins "R010101000001".
    int n = std::snprintf(rec, sizeof rec, "R%-6s%06ld%67s", e.code, run.record_total + 1, "");
    emit_record(run, rec, n, e.code, 0, 0);
}
// Both programs use the same converter. The kind character names the output and log files (see
// Job::run) and replaces the first column of the header record. The true flag of the second one
// gives zero-padded counts ("000007" instead of "     7").
const ExportProgram kStub{'P', false, stub_convert};
const ExportProgram kStubZero{'X', true, stub_convert};

// Builds the record stub_convert would emit for this code and sequence number, so expectations are
// written by sequence rather than by counting records.
std::string rec(const char* code, long seq) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "R%-6s%06ld%67s", code, seq, "");
    return buf;
}
// A sheet record: the sheet line with its count in columns 75-80.
std::string sheet_rec(const std::string& line, const char* count) { return line.substr(0, 74) + count; }

// Each test gets its own temporary directory, so files from one run never reach another. end, out
// and log hold what the last run returned and left on disk.
struct Job {
    TempDir dir;
    RecordingFrontEnd fe;
    RunEnd end{};
    std::string out, log;

    // Writes the sheet list TREN: the header line, then one line per sheet. A code table listing
    // only "*" is written too; with it, none of the codes used here is logged as wrong, unlike the
    // one-code table of the second test.
    void sheets(const std::string& header, const std::vector<std::string>& lines, bool last_lf = true) {
        std::string s = header + "\n";
        // Every line ends with a newline except the last when last_lf is false, which is how the
        // test of an unterminated last line is built.
        for (std::size_t i = 0; i < lines.size(); ++i) s += lines[i] + (i + 1 < lines.size() || last_lf ? "\n" : "");
        dir.write("TREN", s);
        dir.write("CATASTRO.TAB", "*\n");
    }
    // ChangeDir is held across the call so the run finds TREN, the sheet files and CATASTRO.TAB by
    // bare names.
    void run(const ExportProgram& p = kStub, volatile std::sig_atomic_t* stop = nullptr) {
        ChangeDir cd(dir.path);
        Hooks hooks{&fe, stop};
        end = run_export(p, hooks, "TREN");
        // The output file is named by the single kind character ("P"), the log by that name plus
        // ".err".
        std::string name(1, p.kind);
        out = dir.read(name);
        log = dir.read(name + ".err");
    }
};

// Header with modalidad 'U', huso 30 and escala 2000. The range tests below show that huso 27 and
// escala 3000 are reported as out of range, while these values are not.
const std::string kHeader = header_line('U', 30, 2000);
// The run's header record is the list's header with its first column replaced by the program kind.
std::string header_as(char kind, const std::string& h = kHeader) { return std::string(1, kind) + h.substr(1); }

}  // namespace

TEST(ExportRun, SheetsCountsAndEmptySheetsReplaced) {
    Job job;
    std::string s1 = sheet_line("00HOJA0001"), s2 = sheet_line("00HOJA0002"), s3 = sheet_line("00HOJA0003");
    job.sheets(kHeader, {s1, s2, s3});
    job.dir.write("HOJA0001.bin", element_file({line("010101", {1, 2, 3}), text("019001", 1, 2, "T"),
                                                line("010102", {1, 2, 3})}));
    job.dir.write("HOJA0002.bin", element_file({text("019001", 1, 2, "SOLO TEXTO")}));
    job.dir.write("HOJA0003.bin", element_file({line("010201", {4, 5, 6})}));
    job.run();
    EXPECT_EQ(job.end, RunEnd::Completed);
    // The header's columns 75-80 get the total record count, right-aligned ("     3"). Each sheet
    // record gets its own count: 2 for the first sheet, whose text is skipped. The second sheet,
    // with no records, is dropped. Sequence numbers run on across sheets, so the third sheet's
    // line is number 3.
    std::vector<std::string> want = {header_as('P').substr(0, 74) + "     3", sheet_rec(s1, "     2"),
                                     rec("010101", 1), rec("010102", 2), sheet_rec(s3, "     1"), rec("010201", 3)};
    EXPECT_EQ(records(job.out), want);
    // Every file that is opened gets a log line, including the text-only second sheet whose record
    // was dropped.
    EXPECT_EQ(job.log, "Transformando el fichero.. HOJA0001.bin\nTransformando el fichero.. HOJA0002.bin\n"
                       "Transformando el fichero.. HOJA0003.bin\n");
    EXPECT_TRUE(job.fe.messages.empty());
    // Status lines name each file, and the last one clears the line.
    EXPECT_EQ(job.fe.statuses.front(), "Leyendo el fichero  HOJA0001.bin");
    EXPECT_EQ(job.fe.statuses.back(), "");
}

TEST(ExportRun, OtherKindsAndUnmarkedElementsGetNoCodeCheck) {
    Job job;
    job.sheets(kHeader, {sheet_line("00HOJA0001")});
    job.dir.write("CATASTRO.TAB", "010101\n");
    Elem other = line("777777", {1, 2, 3});
    other.kind = 'X';
    Elem unmarked = line("888888", {1, 2, 3});
    unmarked.marker = ' ';
    job.dir.write("HOJA0001.bin", element_file({other, unmarked, line("999999", {1, 2, 3})}));
    // This test runs without Job::run because only the log is checked. Only "999999" is logged:
    // the table lists 010101, and the other two elements never reach the check.
    ChangeDir cd(job.dir.path);
    Hooks hooks{&job.fe};
    run_export(kStub, hooks, "TREN");
    EXPECT_EQ(job.dir.read("P.err"), "Transformando el fichero.. HOJA0001.bin\nC\xA2" "digo erroneo >999999<\n");
}

TEST(ExportRun, LastSheetWithoutRecordsIsCutAndCountsAreZeroPadded) {
    Job job;
    std::string s1 = sheet_line("00HOJA0001"), s2 = sheet_line("00HOJA0002");
    job.sheets(kHeader, {s1, s2});
    std::vector<Elem> seven(7, line("010101", {1, 2, 3}));
    job.dir.write("HOJA0001.bin", element_file(seven));
    job.dir.write("HOJA0002.bin", "");
    job.run(kStubZero);
    auto r = records(job.out);
    // 9 = header + first sheet + seven records. The empty second file leaves no sheet record.
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0], header_as('X').substr(0, 74) + "000007");
    EXPECT_EQ(r[1], sheet_rec(s1, "000007"));
    EXPECT_EQ(r[8], rec("010101", 7));
}

TEST(ExportRun, UnopenableSheetKeepsItsRecordAndTheNextFollowsIt) {
    Job job;
    std::string s1 = sheet_line("00HOJA0001"), s2 = sheet_line("00HOJA0002"), s3 = sheet_line("00HOJA0003");
    // Marks columns 75-80 so the expectation shows that an unopenable sheet's record is copied
    // unchanged, without a count.
    s1.replace(74, 6, "  keep");
    job.sheets(kHeader, {s1, s2, s3});
    job.dir.write("HOJA0002.bin", element_file({line("010101", {1, 2, 3})}));
    job.dir.write("HOJA0003.bin", element_file({line("010102", {1, 2, 3})}));
    ::chmod(job.dir.file("HOJA0003.bin").c_str(), 0444);  // read-only counts as not openable
    job.run();
    EXPECT_EQ(job.end, RunEnd::Completed);
    // The header counts only the one record from the second sheet. The first and third sheet
    // records pass through as written.
    std::vector<std::string> want = {header_as('P').substr(0, 74) + "     1", s1, sheet_rec(s2, "     1"),
                                     rec("010101", 1), s3};
    EXPECT_EQ(records(job.out), want);
    EXPECT_EQ(job.fe.messages, (std::vector<std::string>{"No se puede abrir el archivo... HOJA0001.bin\n",
                                                         "No se puede abrir el archivo... HOJA0003.bin\n"}));
    EXPECT_EQ(job.log, "Error no se puede abrir el archivo... HOJA0001.bin\n"
                       "Transformando el fichero.. HOJA0002.bin\n"
                       "Error no se puede abrir el archivo... HOJA0003.bin\n");
}

TEST(ExportRun, HeaderOnlyListAndRangeErrors) {
    Job job;
    std::string h = header_line('R', 27, 3000);
    // Text beyond column 80 of the header is dropped. With no sheet lines the output is just the
    // header with count 0, and the range errors are only logged (each followed by an empty line),
    // so the run still completes.
    job.sheets(h + "EXTRA MAS ALLA DE LA COLUMNA 80", {});
    job.run();
    EXPECT_EQ(job.end, RunEnd::Completed);
    EXPECT_EQ(records(job.out), std::vector<std::string>{header_as('P', h).substr(0, 74) + "     0"});
    EXPECT_EQ(job.log, "ERROR HUSO FUERA DE RANGO 27\n\nERROR ESCALA FUERA DE RANGO 3000\n\n");
}

TEST(ExportRun, ShortHeaderReadsZeroHusoAndEscala) {
    Job job;
    // A two-character header reads huso and escala as 0, both reported out of range. The header
    // record is still written with count 0.
    job.sheets("TU", {});
    job.run();
    EXPECT_EQ(records(job.out), std::vector<std::string>{rec80("PU").substr(0, 74) + "     0"});
    EXPECT_EQ(job.log, "ERROR HUSO FUERA DE RANGO 0\n\nERROR ESCALA FUERA DE RANGO 0\n\n");
}

TEST(ExportRun, RuralModalidadNamesFilesFromColumnsTwoToNine) {
    Job job;
    std::string h = header_line('R', 30, 5000);
    // For modalidad 'R' the file name comes from columns 2-9 ("12345678XY" -> "12345678.bin"). The
    // 'U' sheets elsewhere use columns 3-10 ("00HOJA0001" -> "HOJA0001.bin").
    job.sheets(h, {sheet_line("12345678XY")});
    job.dir.write("12345678.bin", element_file({line("010101", {1, 2, 3})}));
    job.run();
    EXPECT_EQ(records(job.out).size(), 3u);
    EXPECT_EQ(job.log, "Transformando el fichero.. 12345678.bin\n");
}

TEST(ExportRun, LastLineWithoutLineEndIsNotASheet) {
    Job job;
    job.sheets(kHeader, {sheet_line("00HOJA0001"), sheet_line("00HOJA0002")}, false);
    job.dir.write("HOJA0001.bin", element_file({line("010101", {1, 2, 3})}));
    job.dir.write("HOJA0002.bin", element_file({line("010101", {1, 2, 3})}));
    job.run();
    // 3 = header, first sheet, its record. The unterminated second line is not read as a sheet, so
    // its file is never converted.
    EXPECT_EQ(records(job.out).size(), 3u);
}

TEST(ExportRun, CancelEndsAtTheNextElementHeadWithoutWriteBacks) {
    Job job;
    std::string s1 = sheet_line("00HOJA0001");
    job.sheets(kHeader, {s1});
    std::vector<Elem> many(400, line("010101", {1, 2, 3}));
    job.dir.write("HOJA0001.bin", element_file(many));
    // The same flag is given to the recording front end and to the run, so the stop is seen while
    // the file's 400 elements are being read.
    volatile std::sig_atomic_t stop = 1;
    job.fe.stop = &stop;
    job.fe.stop_after_pumps = 5;  // a few progress steps into the file
    job.run(kStub, &stop);
    EXPECT_EQ(job.end, RunEnd::EndedEarly);
    auto r = records(job.out);
    ASSERT_GT(r.size(), 2u);
    // A full run would give 402 records (header, sheet, 400 records). Fewer, but more than header
    // and sheet, shows the stop came partway through. The unchanged header and sheet records show
    // no counts were written back.
    ASSERT_LT(r.size(), 402u);
    EXPECT_EQ(r[0], header_as('P'));  // the header keeps the sheet list's own columns 75-80
    EXPECT_EQ(r[1], s1);
}

TEST(ExportRun, BadSheetNameEndsTheRunAfterEarlierSheets) {
    Job job;
    std::string h = header_line('U', 30, 1000);
    std::string s1 = sheet_line("30SVK1234N"), s2 = sheet_line("31SVK1234N");
    job.sheets(h, {s1, s2});
    job.dir.write("SVK1234N.bin", element_file({line("010101", {41300001, 442450001, 3})}));
    job.run();
    EXPECT_EQ(job.end, RunEnd::EndedEarly);
    EXPECT_EQ(job.fe.messages, std::vector<std::string>{"Error en nombre hoja 31SVK1234N  K"});
    auto r = records(job.out);
    // 4 = header, the first sheet with count 1, its record, and the bad sheet's line copied
    // unchanged before the run ended.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1], sheet_rec(s1, "     1"));
    EXPECT_EQ(r[3], s2);
}

// Records are 80 bytes with no line end, so out_size counts whole records. An empty list gives 0
// bytes, and a header of unknown modalidad gives just its 80-byte record, never a part of the
// sheet record.
TEST(ExportRun, FatalInputsGiveAMessageAndNoHalfRecord) {
    struct Case {
        std::string sheet_list;
        std::string message;
        std::size_t out_size;
    } cases[] = {
        {"", "El archivo DbVexo TREN est\xE1 vac\xEDo", 0},
        {header_line(' ', 30, 2000) + "\n" + sheet_line("00HOJA0001") + "\n",
         "Error en la cabecera: modalidad ' ' no es U ni R, no se leen las hojas", 80},
    };
    for (const auto& c : cases) {
        Job job;
        // TREN is written directly rather than through sheets(), so the empty case stays a
        // zero-byte file.
        job.dir.write("TREN", c.sheet_list);
        job.dir.write("CATASTRO.TAB", "*\n");
        job.run();
        EXPECT_EQ(job.end, RunEnd::EndedEarly);
        EXPECT_EQ(job.fe.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(job.out.size(), c.out_size);
    }
}

TEST(ExportRun, MissingSheetListIsReportedAndRunsStartAfresh) {
    Job job;
    job.dir.write("CATASTRO.TAB", "*\n");
    job.run();
    EXPECT_EQ(job.fe.messages, std::vector<std::string>{"No se puede abrir el archivo  TREN\n"});
    EXPECT_EQ(job.end, RunEnd::EndedEarly);

    // The first run of this Job logs a huso range error. The second run, with a valid header,
    // leaves one 80-byte header and an empty log, which shows both files are rewritten rather than
    // appended to.
    Job again;
    again.sheets(header_line('U', 27, 2000), {});
    again.run();
    again.sheets(kHeader, {});
    again.run();  // the second run truncates the output and the log
    EXPECT_EQ(again.out.size(), 80u);
    EXPECT_EQ(again.log, "");
}

TEST(ExportRun, FailedWritesEndTheRunWithAMessage) {
    // Past the file-size limit every write fails, as on a full disk: the
    // run ends with the file and the reason, and the old output stays.
    Job job;
    job.sheets(kHeader, {sheet_line("00HOJA0001")});
    job.dir.write("HOJA0001.bin", element_file({line("010101", {1, 2, 3})}));
    // Old content of the final output, which must survive the failed run.
    job.dir.write("P", "old P");
    ChangeDir cd(job.dir.path);
    Hooks hooks{&job.fe};
    {
        // 100 bytes is less than header + sheet + record (240 bytes). The limit is scoped so it is
        // lifted before the files are read back.
        FileSizeLimit limit(100);
        EXPECT_EQ(run_export(kStub, hooks, "TREN"), RunEnd::EndedEarly);
    }
    EXPECT_EQ(job.fe.messages, std::vector<std::string>{"No se puede escribir el archivo  P: File too large\n"});
    EXPECT_EQ(job.dir.read("P"), "old P");
}

TEST(ExportRun, OutputsThatAreLinksAreReplacedNotWrittenThrough) {
    for (const char* name : {"P", "P.err"}) {
        Job job;
        job.sheets(kHeader, {sheet_line("00HOJA0001")});
        job.dir.write("HOJA0001.bin", element_file({line("010101", {1, 2, 3})}));
        job.dir.write("target", "kept");
        // Links at the final name and at a name of the run's temporary form (name.~pid.n, here
        // with pid 0). Passing means the target keeps "kept" and the final name ends up as a
        // regular file.
        ASSERT_EQ(::symlink(job.dir.file("target").c_str(), job.dir.file(name).c_str()), 0);
        // A name the run might take for its temporary, planted as a link.
        ASSERT_EQ(::symlink(job.dir.file("target").c_str(), job.dir.file(std::string(name) + ".~0.0").c_str()), 0);
        ChangeDir cd(job.dir.path);
        Hooks hooks{&job.fe};
        EXPECT_EQ(run_export(kStub, hooks, "TREN"), RunEnd::Completed) << name;
        EXPECT_EQ(job.dir.read("target"), "kept") << name;
        struct stat st;
        ASSERT_EQ(::lstat(job.dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    }
}
