// Conversions started from the window's buttons: the folder asked for, outputs written, the
// overwrite question on a second run, and the stop button pressed while a run goes on.
#include "app/ui/main_form.h"
#include "scripted_prompts.h"
#include "station_fixture.h"
#include "ui_test_registry.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTest>
#include <QTimer>

class ConversionTest : public QObject {
    Q_OBJECT

    struct Window {
        ScriptedPrompts answers;
        TMainForm form{answers.prompts()};

        Window(const StationFixture& station, const QString& outputFolder)
            : Window(station.archivePath(), outputFolder)
        {
        }
        Window(const QString& archive, const QString& outputFolder)
        {
            answers.filesToOpen = {archive};
            answers.folder = outputFolder;
            click("btnAddFile");
        }
        void click(const char* name) { form.findChild<QAbstractButton*>(QString::fromLatin1(name))->click(); }
        bool panelHidden() const { return form.findChild<QWidget*>(QStringLiteral("pProgress"))->isHidden(); }
    };

    static QStringList filesIn(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    StationFixture station_;

private slots:
    void initTestCase() { QVERIFY(station_.written); }

    void convertAllAsksForAFolderOnce()
    {
        const QString out = station_.path("grids");
        QVERIFY(QDir().mkpath(out));
        Window w(station_, out);

        w.answers.folder.clear();
        w.click("btnConvertAll");
        QCOMPARE(w.answers.foldersOffered, QStringList{QDir(station_.path("")).path() + '/'});
        QVERIFY(filesIn(out).isEmpty());
        QVERIFY(w.answers.summaries.isEmpty());

        w.answers.folder = out;
        w.click("btnConvertAll");
        QVERIFY(filesIn(out).contains(QStringLiteral("Station001.q4s")));
        QVERIFY(w.panelHidden());
        QVERIFY(w.answers.overwriteQuestions.isEmpty());

        // The next run starts in the folder chosen last and asks before replacing.
        w.answers.overwriteAnswer = 2;
        w.click("btnConvertAll");
        QCOMPARE(w.answers.foldersOffered.last(), out);
        QCOMPARE(w.answers.overwriteQuestions.size(), 1);
        QVERIFY(w.answers.overwriteQuestions.first().startsWith(out));
        QVERIFY(w.panelHidden());
    }

    void theArchiveBeingConvertedIsShown()
    {
        const QString out = station_.path("shown");
        const QString second = station_.path("Second.q4a");
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::exists(second) || QFile::copy(station_.archivePath(), second));
        Window w(station_, out);
        w.answers.filesToOpen = {second};
        w.click("btnAddFile");
        auto* files = w.form.findChild<QListWidget*>(QStringLiteral("lbFileList"));
        QCOMPARE(files->currentRow(), 1);

        files->item(0)->setCheckState(Qt::Checked);
        w.click("btnConvert");
        QVERIFY(filesIn(out).contains(QStringLiteral("Station001.q4s")));
        QCOMPARE(files->currentRow(), 0);
        QCOMPARE(files->item(0)->checkState(), Qt::Checked);
        QCOMPARE(w.form.findChild<QListWidget*>(QStringLiteral("lbQ4AContents"))->count(), 5);
    }

    void contentsEntriesConvertOnTheirOwn()
    {
        const QString out = station_.path("pictures");
        QVERIFY(QDir().mkpath(out));
        Window w(station_, out);
        auto* contents = w.form.findChild<QListWidget*>(QStringLiteral("lbQ4AContents"));
        const QList<QListWidgetItem*> picture =
            contents->findItems(QStringLiteral("Station001-U000000000.q4i"), Qt::MatchExactly);
        QCOMPARE(picture.size(), 1);
        picture.first()->setCheckState(Qt::Checked);
        w.form.findChild<QAbstractButton*>(QStringLiteral("rbImagePng"))->click();

        w.click("btnConvert2");
        QCOMPARE(filesIn(out), QStringList{"Station001-U000000000.png"});
    }

    // A folder where the grid should go: that item fails, the rest is written, and the summary
    // at the end of the run names the failed item and every output, relative to the folder.
    void theSummaryTellsWhatWasWrittenAndWhatFailed()
    {
        const QString out = station_.path("blocked");
        QVERIFY(QDir().mkpath(out + QStringLiteral("/Station001.q4s")));
        Window w(station_, out);
        w.answers.overwriteAnswer = 6;

        w.click("btnConvertAll");
        QCOMPARE(w.answers.summaries.size(), 1);
        ConversionSummary summary = w.answers.summaries.first();
        QCOMPARE(summary.folder, out);
        QCOMPARE(summary.failures.size(), 1);
        QVERIFY2(summary.failures.first().startsWith(QStringLiteral("Station001.q4a: Station001.q4r: ")),
                 qPrintable(summary.failures.first()));
        QVERIFY(!summary.stopped);
        QStringList written = summary.written;
        written.sort();
        for (QString& path : written)
            path = QDir(out).relativeFilePath(path);
        QCOMPARE(written, filesIn(out));
        QVERIFY(written.contains(QStringLiteral("U_Q410PS300000.cal")));
        const QString details = summaryDetails(summary);
        QVERIFY2(details.startsWith(QStringLiteral("Could not be converted:\n  Station001.q4a: Station001.q4r")),
                 qPrintable(details));
        QVERIFY2(details.contains(QStringLiteral("Written:\n  Station001.q4m\n  Station001.txt\n")), qPrintable(details));
        QVERIFY(w.answers.messages.isEmpty());

        // The next run replaces what the first wrote and fails nothing.
        QVERIFY(QDir(out).rmdir(QStringLiteral("Station001.q4s")));
        w.click("btnConvertAll");
        QCOMPARE(w.answers.summaries.size(), 2);
        summary = w.answers.summaries.last();
        QVERIFY(summary.failures.isEmpty());
        QVERIFY(summary.written.contains(out + QStringLiteral("/Station001.q4s")));
        QCOMPARE(summaryHeadline(summary),
                 QStringLiteral("%1 files written to %2.").arg(summary.written.size()).arg(out));

        // Outputs kept at the question are told apart from those written.
        w.answers.overwriteAnswer = 13;
        w.click("btnConvertAll");
        summary = w.answers.summaries.last();
        QVERIFY(summary.written.isEmpty());
        QCOMPARE(summary.kept.size(), filesIn(out).size());
    }

    // Several formats from one run: each written once beside the others, the LAS of a tilted
    // station with GPS the same bytes as when it is the only format, although a text list (which
    // drops tilt and GPS) comes first in the set.
    void severalFormatsInOneRun()
    {
        const QString alone = station_.path("las-alone");
        const QString several = station_.path("several");
        QVERIFY(QDir().mkpath(alone) && QDir().mkpath(several));
        q4sim::StationSettings tilted;
        tilted.scan.columns = 64;
        tilted.scan.pointsPerColumn = 60;
        tilted.scan.gps = {true, 47.5, 8.25, 512.5};
        tilted.scan.pose.tilted = true;
        tilted.scan.pose.aboutX = 0.01;
        tilted.pictures.perCamera = 1;
        tilted.pictures.cameras = std::string(1, 'U');
        const QString archive = station_.path("tilted/Station001.q4a");
        QVERIFY(QDir().mkpath(station_.path("tilted")));
        QCOMPARE(q4sim::writeStationFile(tilted, archive.toStdString().c_str()), q4sim::kWritten);
        {
            Window w(archive, alone);
            w.click("rbExportLAS");
            w.click("btnConvertAll");
        }
        Window w(archive, several);
        w.click("cbSeveralFormats");
        w.click("cbExportXYZ");
        w.click("cbExportLAS");
        w.click("cbExportPTX");
        w.click("cbExportQ4S");
        w.click("btnConvertAll");
        const QStringList files = filesIn(several);
        // The X,Y,Z list beside the archive's own description of the station.
        for (const char* name : {"Station001.las", "Station001.ptx", "Station001 (2).txt"})
            QVERIFY2(files.contains(QString::fromLatin1(name)), qPrintable(files.join(' ')));
        QVERIFY2(!files.contains(QStringLiteral("Station001.q4s")), qPrintable(files.join(' ')));
        QCOMPARE(files.filter(QStringLiteral(".las")).size(), 1);
        QCOMPARE(w.answers.summaries.size(), 1);
        QVERIFY(w.answers.summaries.first().failures.isEmpty());
        QVERIFY(w.answers.overwriteQuestions.isEmpty());

        QFile lasAlone(alone + QStringLiteral("/Station001.las"));
        QFile lasSeveral(several + QStringLiteral("/Station001.las"));
        QVERIFY(lasAlone.open(QIODevice::ReadOnly) && lasSeveral.open(QIODevice::ReadOnly));
        QVERIFY(lasAlone.size() > 0);
        QVERIFY(lasAlone.readAll() == lasSeveral.readAll());
    }

    void stopButtonEndsTheRun()
    {
        const QString out = station_.path("stopped");
        QVERIFY(QDir().mkpath(out));
        Window w(station_, out);
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QString stopText;
        // Runs at the run's first look at pending events, as a press of the button would.
        QTimer::singleShot(0, &w.form, [&w, &stopText] {
            auto* stop = w.form.findChild<QAbstractButton*>(QStringLiteral("btnStopLongOp"));
            if (stop->isVisible())
                stop->click();
            stopText = stop->text();
        });
        w.click("btnConvertAll");
        QCOMPARE(stopText, QStringLiteral("Cancel (aborting...)"));
        QVERIFY(w.form.state().stopRequested);
        QVERIFY(!filesIn(out).contains(QStringLiteral("Station001.q4s")));
        QVERIFY(w.panelHidden());
    }
};

QRL_UI_TEST(ConversionTest);

#include "conversion_test.moc"
