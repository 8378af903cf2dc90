// Tests of the dialog frame: dialog units, Browse, message boxes, and the
// run from OK with its stop flag, enabling and message pump.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include "gui/frame.h"
#include "testsupport/fixtures.h"

using namespace cad;
using namespace cad::gui;

namespace {

// A frame with one file field, OK/Cancel, status line and progress bar.
struct TestDialog {
    // The frame is declared first, so it is destroyed after the vectors below it.
    Frame frame;
    FileField field;
    // Each box the box seam receives appends one entry to boxes, kinds and captions, so the three
    // vectors stay index-aligned.
    std::vector<QString> boxes;
    std::vector<BoxKind> kinds;
    std::vector<QString> captions;
    // Counts calls to the beep seam, which replaces the real beep for every dialog that build()
    // makes.
    int beeps = 0;
};

// The default "TREN" is both the field's initial text and its name buffer, so Browse tests that
// end without a choice expect "TREN" back in the field.
void build(TestDialog& t, std::string_view initial = "TREN") {
    Frame& f = t.frame;
    frame_open(f, "Prueba", CodePage::Windows1252, 201, 122);
    // Extension "*" means any file, so this spec has no default extension; must_exist is true.
    BrowseSpec spec{"Abrir archivo DbVexo", "Archivos Vexo", "*", true, CodePage::Windows1252};
    add_file_field(f, t.field, initial, spec, QRect(11, 17, 123, 12), QRect(138, 16, 35, 14));
    add_ok_cancel(f, QRect(17, 53, 50, 14), QRect(127, 53, 50, 14));
    add_status(f, 7, 83, 173, 11);
    add_progress(f, 7, 99, 173, 11);
    // Only the edit field is added to the disabled list; add_ok_cancel is expected to add OK
    // itself. Browse and Cancel stay enabled during a run, which
    // a_run_disables_and_enables_the_controls relies on.
    f.disabled_while_running.push_back(t.field.edit);
    // Records each box instead of showing it. Returning true answers every question box with "Sí".
    f.seams.box = [&t](QWidget*, BoxKind kind, const QString& caption, const QString& text) {
        t.boxes.push_back(text);
        t.kinds.push_back(kind);
        t.captions.push_back(caption);
        return true;
    };
    f.seams.beep = [&t] { ++t.beeps; };
    // The dialog is shown so that focus, visibility and window-activation checks in the tests have
    // a live window.
    f.dialog->show();
}

// Clicks a button of the active modal box once it is up, after checking it.
void answer_box_later(QMessageBox::Icon icon, QString title, QString text, QString button, bool* checked) {
    // A zero-delay timer fires only once an event loop spins. The box call that follows blocks in
    // the modal box's own loop, so this lambda runs while that box is up. The pointer is captured
    // by value and must outlive the box.
    QTimer::singleShot(0, [=] {
        // If no message box is active, the lambda returns at once: checked stays false and nothing
        // is clicked.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        *checked = box->icon() == icon && box->windowTitle() == title && box->text() == text &&
                   box->textFormat() == Qt::PlainText;
        // Clicks the first button whose text matches, which closes the box and lets the blocked
        // call return.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) b->click();
    });
}

}  // namespace

class FrameTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a font size in pixels with a rectangle in dialog units and the pixels
    // expected after rounding to nearest.
    void dialog_units_round_to_nearest_data() {
        QTest::addColumn<int>("cw");
        QTest::addColumn<int>("ch");
        QTest::addColumn<QRect>("du");
        QTest::addColumn<QRect>("px");
        // A unit is a quarter of the character width and an eighth of its height.
        QTest::newRow("6x13 group box") << 6 << 13 << QRect(7, 3, 172, 34) << QRect(11, 5, 258, 55);
        // For the 6x13 edit, x is 11·6/4 = 16.5 → 17, y is 17·13/8 = 27.625 → 28, width is 123·6/4
        // = 184.5 → 185, and height is 12·13/8 = 19.5 → 20. Halves round up.
        QTest::newRow("6x13 edit") << 6 << 13 << QRect(11, 17, 123, 12) << QRect(17, 28, 185, 20);
        // 201·7/4 = 351.75 → 352 and 122·14/8 = 213.5 → 214.
        QTest::newRow("7x14 dialog") << 7 << 14 << QRect(0, 0, 201, 122) << QRect(0, 0, 352, 214);
        // 138·5/4 = 172.5 → 173, 35·5/4 = 43.75 → 44, and 14·10/8 = 17.5 → 18.
        QTest::newRow("5x10 button") << 5 << 10 << QRect(138, 16, 35, 14) << QRect(173, 20, 44, 18);
    }
    void dialog_units_round_to_nearest() {
        QFETCH(int, cw);
        QFETCH(int, ch);
        QFETCH(QRect, du);
        QFETCH(QRect, px);
        QCOMPARE(to_pixels(DialogUnits{cw, ch}, du.x(), du.y(), du.width(), du.height()), px);
    }

    void the_frame_is_sized_from_its_font() {
        TestDialog t;
        build(t);
        const DialogUnits& du = t.frame.du;
        QFontMetrics fm(t.frame.dialog->font());
        // The height must equal the font's line height exactly. The width is a rounded average, so
        // only a plausible range is checked.
        QCOMPARE(du.char_height, fm.height());
        QVERIFY(du.char_width >= 3 && du.char_width <= 12);
        // The dialog and the edit field are placed from the same units, so both must match
        // to_pixels of their template rectangles.
        QCOMPARE(t.frame.dialog->size(), to_pixels(du, 0, 0, 201, 122).size());
        QCOMPARE(t.field.edit->geometry(), to_pixels(du, 11, 17, 123, 12));
    }

    void browse_filters_data() {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("first");
        // With "*" the filter is a bare "*" rather than "*.*", so names without a dot, such as
        // TREN, are listed.
        QTest::newRow("any file, names without a dot too") << "*" << "Archivos Vexo (*)";
        // An extension gives its upper- and lower-case forms, in that order.
        QTest::newRow("both letter cases") << "DBF" << "Archivos Vexo (*.DBF *.dbf)";
    }
    void browse_filters() {
        QFETCH(QString, ext);
        QFETCH(QString, first);
        BrowseSpec spec{"t", "Archivos Vexo", ext.toStdString(), true, CodePage::Windows1252};
        QStringList filters = gui::browse_filters(spec);
        QCOMPARE(filters, QStringList({first, "Todos los archivos (*)"}));
    }

    void browse_makes_the_folder_current() {
        test::TempDir d;
        test::ChangeDir cd(d.path);
        // A folder whose name has a non-ASCII letter checks that the name survives the trip
        // between QString and file-name bytes.
        std::filesystem::create_directory(d.file("trabajo a\xc3\xb1o"));
        TestDialog t;
        build(t);
        QString asked_title, asked_start;
        // Replaces the real open-file dialog. It records the title and start folder it is asked
        // for and returns a file inside the new folder.
        t.frame.seams.file_dialog = [&](QWidget*, const BrowseSpec& spec, const QString& start) {
            asked_title = qtext(spec.title, spec.cp);
            asked_start = start;
            return QString::fromStdString(d.path) + QString::fromUtf8("/trabajo a\xc3\xb1o/LISTA \xc3\xb1");
        };
        QTest::mouseClick(t.field.browse, Qt::LeftButton);
        QCOMPARE(asked_title, QString("Abrir archivo DbVexo"));
        // The start folder is the current directory, which ChangeDir set to the temporary one,
        // compared in canonical form.
        QCOMPARE(asked_start, QDir(QString::fromStdString(d.path)).canonicalPath());
        // The folder is now current; the field and buffer hold the bare name,
        // the buffer as the file system spells it (UTF-8 bytes).
        QCOMPARE(QDir::currentPath(), QDir(QString::fromStdString(d.file("trabajo a\xc3\xb1o"))).canonicalPath());
        QCOMPARE(t.field.edit->text(), QString::fromUtf8("LISTA \xc3\xb1"));
        QCOMPARE(t.field.buffer, std::string("LISTA \xc3\xb1"));
    }

    void browse_cancelled_puts_the_buffer_back() {
        test::TempDir d;
        test::ChangeDir cd(d.path);
        TestDialog t;
        build(t);
        t.frame.seams.file_dialog = [](QWidget*, const BrowseSpec&, const QString&) { return QString(); };
        // Typing "OTRA" changes only the edit field; the name buffer still holds "TREN".
        t.field.edit->clear();
        QTest::keyClicks(t.field.edit, "OTRA");
        // A cancelled dialog returns an empty path, so browse returns false and resets the field
        // from the buffer.
        QVERIFY(!browse(t.frame, t.field));
        QCOMPARE(t.field.edit->text(), QString("TREN"));
        // Without a choice the current directory stays where it was.
        QCOMPARE(QDir::currentPath(), QDir(QString::fromStdString(d.path)).canonicalPath());
    }

    void browse_into_a_missing_folder_is_refused() {
        test::TempDir d;
        test::ChangeDir cd(d.path);
        TestDialog t;
        build(t);
        // The returned folder does not exist, so browse cannot make it current.
        t.frame.seams.file_dialog = [&](QWidget*, const BrowseSpec&, const QString&) {
            return QString::fromStdString(d.path) + "/no/existe/LISTA";
        };
        QVERIFY(!browse(t.frame, t.field));
        // The refusal goes through the box seam as exactly one box, whose text begins with the
        // fixed prefix and its two spaces.
        QCOMPARE(t.boxes.size(), std::size_t(1));
        QVERIFY(t.boxes[0].startsWith("No se puede abrir el directorio  "));
        QCOMPARE(t.field.edit->text(), QString("TREN"));
        QCOMPARE(QDir::currentPath(), QDir(QString::fromStdString(d.path)).canonicalPath());
    }

    void boxes_convert_their_code_page() {
        TestDialog t;
        build(t);
        // The same bytes must reach the box as proper text whichever code page they were written
        // in. An empty caption stays an empty QString.
        t.frame.message_box("El archivo DbVexo X est\xE1 vac\xEDo", CodePage::Windows1252, "");
        t.frame.info_box("Fin del proceso\nTiempo empleado  00:05", CodePage::Cp850, "QUIRAN");
        t.frame.message_box("Traducci\xA2n", CodePage::Cp850, "ERROR en CATASTRO.TAB");
        QCOMPARE(t.boxes.size(), std::size_t(3));
        QCOMPARE(t.boxes[0], QString::fromUtf8("El archivo DbVexo X est\xc3\xa1 vac\xc3\xado"));
        QCOMPARE(t.kinds[0], BoxKind::Error);
        QCOMPARE(t.captions[0], QString());
        QCOMPARE(t.kinds[1], BoxKind::Information);
        QCOMPARE(t.captions[1], QString("QUIRAN"));
        QCOMPARE(t.boxes[2], QString::fromUtf8("Traducci\xc3\xb3n"));
        QCOMPARE(t.captions[2], QString("ERROR en CATASTRO.TAB"));
    }

    // The real boxes: icon, caption, plain text, and the answer of a question.
    void real_boxes_are_modal_and_answered() {
        // This test uses a bare Frame with no seams, so the real QMessageBox is shown and answered
        // by the timer in answer_box_later.
        Frame f;
        frame_open(f, "Prueba", CodePage::Windows1252, 201, 122);
        f.dialog->show();
        bool checked = false;
        // The expected text is UTF-8 while the argument is Windows-1252. The angle brackets check
        // that the box uses plain text and does not treat them as markup.
        answer_box_later(QMessageBox::Critical, "", "C\xc3\xb3" "digo erroneo <X>", "OK", &checked);
        f.message_box("C\xF3" "digo erroneo <X>", CodePage::Windows1252, "");
        QVERIFY(checked);
        checked = false;
        answer_box_later(QMessageBox::Information, "QUIRAN", "Fin del proceso", "OK", &checked);
        f.info_box("Fin del proceso", CodePage::Cp850, "QUIRAN");
        QVERIFY(checked);
        checked = false;
        answer_box_later(QMessageBox::Question, "", "Sobrescribir?", "No", &checked);
        QVERIFY(!f.question_box("Sobrescribir?", CodePage::Cp850, ""));
        QVERIFY(checked);
        // Without a "Sí" button the lambda clicks nothing; the box would stay open and this call
        // would not return.
        answer_box_later(QMessageBox::Question, "", "Sobrescribir?", QString::fromUtf8("S\xc3\xad"), &checked);
        QVERIFY(f.question_box("Sobrescribir?", CodePage::Cp850, ""));
        // Every box must be gone after its answer, leaving at most the dialog itself modal.
        QVERIFY(QApplication::activeModalWidget() == nullptr || QApplication::activeModalWidget() == f.dialog.get());
    }

    void a_run_disables_and_enables_the_controls() {
        TestDialog t;
        build(t);
        Frame& f = t.frame;
        QVERIFY(QTest::qWaitForWindowActive(f.dialog.get()));
        // OK is clicked only to take the focus. No run_on_ok was set, so nothing runs. The run
        // below is started directly, and because focus_after_run is null the focus should return
        // to OK.
        QTest::mouseClick(f.ok, Qt::LeftButton);  // OK has the focus now
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ok));
        bool during[4] = {};
        int stop_during = -1, progress_during = -1;
        QString status_during;
        RunEnd end = run_from_ok(f, [&](Hooks& hooks) {
            status_line(hooks, "Leyendo el fichero  A\xD1O.bin");
            // 100 of a total of 200 puts the bar at 50.
            progress_start(hooks, 200);
            progress_update(hooks, 100);
            during[0] = t.field.edit->isEnabled();
            during[1] = f.ok->isEnabled();
            during[2] = t.field.browse->isEnabled();
            during[3] = f.cancel->isEnabled();
            // The stop flag the run reads through its hooks is 1 while the run may go on.
            stop_during = *hooks.stop;
            status_during = f.status->text();
            progress_during = f.progress->value();
            return RunEnd::Completed;
        });
        QCOMPARE(end, RunEnd::Completed);
        QCOMPARE(stop_during, 1);
        QCOMPARE(status_during, QString::fromUtf8("Leyendo el fichero  A\xc3\x91O.bin"));
        QCOMPARE(progress_during, 50);
        QVERIFY(!during[0] && !during[1]);
        QVERIFY(during[2] && during[3]);  // not in this frame's disabled list
        QVERIFY(t.field.edit->isEnabled() && f.ok->isEnabled());
        QCOMPARE(int(f.stop), 0);
        // beep_after_run defaults to true, so the frame sounds exactly one beep after a run.
        QCOMPARE(t.beeps, 1);
        QCOMPARE(f.runs, 1);
        QVERIFY(f.dialog->isVisible());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.ok));
    }

    // A Cancel click waiting in the queue is delivered by the pump: the flag
    // drops at once and the dialog closes; the run goes on to its own end.
    void cancel_delivered_by_the_pump_data() {
        // stops sets cancel_stops_run. close_box closes the dialog as the title bar would, instead
        // of clicking Cancel.
        QTest::addColumn<bool>("stops");
        QTest::addColumn<bool>("close_box");
        QTest::newRow("Cancel stops the run") << true << false;
        QTest::newRow("title bar close stops the run") << true << true;
        QTest::newRow("the run is not interrupted") << false << false;
    }
    void cancel_delivered_by_the_pump() {
        QFETCH(bool, stops);
        QFETCH(bool, close_box);
        TestDialog t;
        build(t);
        Frame& f = t.frame;
        f.cancel_stops_run = stops;
        std::vector<int> flags;
        bool visible_in_run_after_cancel = false;
        run_from_ok(f, [&](Hooks& hooks) {
            // Both ways are queued, so they take effect only when the run's next status line pumps
            // the event queue.
            if (close_box)
                QTimer::singleShot(0, f.dialog.get(), [&f] { f.dialog->close(); });
            else
                QMetaObject::invokeMethod(f.cancel, "click", Qt::QueuedConnection);
            flags.push_back(int(*hooks.stop));
            status_line(hooks, "uno");  // pumps
            flags.push_back(int(*hooks.stop));
            // When Cancel stops the run, the dialog is already hidden inside the run. Otherwise it
            // stays until the run ends.
            visible_in_run_after_cancel = f.dialog->isVisible();
            return RunEnd::EndedEarly;
        });
        QCOMPARE(flags[0], 1);
        // After the pump the flag is 0 only when Cancel stops the run.
        QCOMPARE(flags[1], stops ? 0 : 1);
        QCOMPARE(visible_in_run_after_cancel, !stops);
        // Either way the dialog ends rejected and hidden, and the run's own RunEnd is kept in
        // last_end.
        QVERIFY(!f.dialog->isVisible());
        QCOMPARE(f.dialog->result(), int(QDialog::Rejected));
        QCOMPARE(int(f.stop), 0);
        QCOMPARE(f.last_end, RunEnd::EndedEarly);
    }

    // A run that sounds its own beep before its closing box gets no second one.
    void a_run_that_beeps_itself_is_not_beeped_again() {
        TestDialog t;
        build(t);
        t.frame.beep_after_run = false;
        std::vector<QString> order;
        t.frame.seams.beep = [&] { order.push_back("beep"); };
        t.frame.seams.box = [&](QWidget*, BoxKind, const QString&, const QString& text) {
            // Records whether OK was enabled when the box appeared, that is, whether the box was
            // shown during the run.
            order.push_back(text + (t.frame.ok->isEnabled() ? " enabled" : " disabled"));
            return true;
        };
        run_from_ok(t.frame, [](Hooks& hooks) {
            beep(hooks);
            info_box(hooks, "Fin del proceso", CodePage::Cp850, "QUIRAN");
            return RunEnd::Completed;
        });
        // The run's own beep comes first, then its box while the controls are still disabled, and
        // no second beep follows.
        QCOMPARE(order, std::vector<QString>({"beep", "Fin del proceso disabled"}));
        QVERIFY(t.frame.ok->isEnabled());
    }

    void cancel_when_idle_leaves() {
        TestDialog t;
        build(t);
        QTest::mouseClick(t.frame.cancel, Qt::LeftButton);
        // With no run working, Cancel closes the dialog at once, counts no run and sounds no beep.
        QVERIFY(!t.frame.dialog->isVisible());
        QCOMPARE(t.frame.runs, 0);
        QCOMPARE(t.beeps, 0);
    }

    void info_lines_go_to_the_list_when_there_is_one() {
        TestDialog t;
        build(t);
        t.frame.info_line("ignorada", CodePage::Cp850);  // no list: nothing happens
        // The list is parented to the dialog, so the dialog deletes it.
        t.frame.info_list = new QListWidget(t.frame.dialog.get());
        t.frame.info_line("Modalidad r\xA3stica", CodePage::Cp850);
        QCOMPARE(t.frame.info_list->count(), 1);
        QCOMPARE(t.frame.info_list->item(0)->text(), QString::fromUtf8("Modalidad r\xc3\xbastica"));
    }

    // After a run the status line says what was written and how many
    // problem lines the log holds; a file the run left alone is not named.
    void the_status_line_sums_up_the_run() {
        test::TempDir d;
        test::ChangeDir cd(d.path);
        d.write("OLD", "x");
        TestDialog t;
        build(t);
        Frame& f = t.frame;
        // The outputs hook lists the files a run may write and their kinds. OLD already exists
        // before the run and the run leaves it alone.
        f.outputs = [] {
            return std::vector<RunOutput>{
                {"P", RunOutput::Records}, {"P.err", RunOutput::Log}, {"OLD", RunOutput::Records}};
        };
        run_from_ok(f, [](Hooks& hooks) {
            status_line(hooks, "Leyendo el fichero  A.bin");
            test::write_file("P", std::string(160, 'r'));
            test::write_file("P.err", "Transformando el fichero.. A.bin\nFuera de hoja 1 2\n");
            status_line(hooks, "");
            return RunEnd::Completed;
        });
        // The 160 bytes of P are expected to count as 2 records. Of P.err's two lines only the
        // second is expected to count as a problem. OLD is not named.
        QCOMPARE(f.status->text(), QString::fromUtf8("P: 2 registros; P.err: 1 l\xC3\xADnea con problemas"));
    }

    // Last: the application's names, its icon and Qt's Spanish texts stay
    // for the rest of the process.
    void the_application_names_itself_and_speaks_spanish() {
        // This test runs last because setup_application changes process-wide application state.
        // Its result is checked only once the Spanish translation file is known to exist.
        bool loaded = setup_application("QUIRAN");
        QCOMPARE(QApplication::applicationName(), QString("cadastro"));
        QCOMPARE(QApplication::applicationDisplayName(), QString::fromUtf8("Traducci\xC3\xB3n de Catastro a Vexo"));
        QCOMPARE(QGuiApplication::desktopFileName(), QString("cadastro-quiran"));
        QVERIFY(QFile::exists(":/cadastro.svg"));
        QVERIFY(!QApplication::windowIcon().isNull());
        QString qm = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_es.qm";
        if (!QFile::exists(qm)) QSKIP("qt6-translations-l10n is not installed");
        QVERIFY(loaded);
        // The file dialog's and the standard buttons' own texts.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "All Files (*)"), QString("Todos los ficheros (*)"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
    }
};

QTEST_MAIN(FrameTest)
#include "frame_test.moc"
