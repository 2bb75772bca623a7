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
        {
            answers.filesToOpen = {station.archivePath()};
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

    // A folder where the grid should go: that item fails, the rest is written, and the user
    // is told which item failed once the run has ended.
    void failedItemsAreNamedAfterTheRun()
    {
        const QString out = station_.path("blocked");
        QVERIFY(QDir().mkpath(out + QStringLiteral("/Station001.q4s")));
        Window w(station_, out);
        w.answers.overwriteAnswer = 6;

        w.click("btnConvertAll");
        QCOMPARE(w.answers.messages.size(), 1);
        const QString message = w.answers.messages.first();
        QVERIFY2(message.startsWith(QStringLiteral("These files could not be converted:\n")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("Station001.q4r")), qPrintable(message));
        QCOMPARE(message.count(QLatin1Char('\n')), 1);
        QVERIFY(filesIn(out).contains(QStringLiteral("U_Q410PS300000.cal")));

        // A run without failures says nothing.
        QVERIFY(QDir(out).rmdir(QStringLiteral("Station001.q4s")));
        w.click("btnConvertAll");
        QCOMPARE(w.answers.messages.size(), 1);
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
