// Previews in the window: archive entries and files on disk shown in the one matching view,
// nothing while the preview switch is off, and nothing for files that are not previewed.
#include "app/ui/image_view.h"
#include "app/ui/main_form.h"
#include "scripted_prompts.h"
#include "station_fixture.h"
#include "ui_test_registry.h"

#include <QAbstractButton>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

class PreviewTest : public QObject {
    Q_OBJECT

    struct Window {
        ScriptedPrompts answers;
        TMainForm form{answers.prompts()};
        QListWidget* files = form.findChild<QListWidget*>(QStringLiteral("lbFileList"));
        QListWidget* contents = form.findChild<QListWidget*>(QStringLiteral("lbQ4AContents"));
        ImageView* raw = form.findChild<ImageView*>(QStringLiteral("icQ4RFile"));
        ImageView* picture = form.findChild<ImageView*>(QStringLiteral("icQ4IFile"));
        QPlainTextEdit* text = form.findChild<QPlainTextEdit*>(QStringLiteral("mmCalFile"));
        QAbstractButton* previewSwitch = form.findChild<QAbstractButton*>(QStringLiteral("cbPreview"));

        explicit Window(const QStringList& paths)
        {
            answers.filesToOpen = paths;
            QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("btnAddFile")), Qt::LeftButton);
        }
        // Which views show: raw scan, camera picture, calibration text.
        QString shown() const
        {
            return QString::fromLatin1("%1%2%3")
                .arg(raw->isHidden() ? '-' : 'R')
                .arg(picture->isHidden() ? '-' : 'I')
                .arg(text->isHidden() ? '-' : 'C');
        }
        void selectEntry(const QString& name)
        {
            const QList<QListWidgetItem*> found = contents->findItems(name, Qt::MatchExactly);
            QVERIFY2(!found.isEmpty(), qPrintable(name));
            contents->setCurrentItem(found.first());
        }
    };

    StationFixture station_;

private slots:
    void initTestCase() { QVERIFY(station_.written); }

    void archiveEntries()
    {
        Window w({station_.archivePath()});
        QCOMPARE(w.shown(), QStringLiteral("---"));

        w.selectEntry(QStringLiteral("Station001.q4r"));
        QCOMPARE(w.shown(), QStringLiteral("R--"));
        QVERIFY(!w.raw->image().isNull());
        QVERIFY(w.form.findChild<QWidget*>(QStringLiteral("pProgress"))->isHidden());

        w.selectEntry(QStringLiteral("Station001-U000000000.q4i"));
        QCOMPARE(w.shown(), QStringLiteral("-I-"));
        QVERIFY(w.raw->image().isNull());
        // Developed at a quarter of the stored 640 x 480 picture's width and height.
        QCOMPARE(w.picture->image().size().width() * w.picture->image().size().height(), 160 * 120);

        const QString calibration = station_.extract("U_Q410PS300000.cal");
        QVERIFY(!calibration.isEmpty());
        QFile file(calibration);
        QVERIFY(file.open(QIODevice::ReadOnly));
        w.selectEntry(QStringLiteral("U_Q410PS300000.cal"));
        QCOMPARE(w.shown(), QStringLiteral("--C"));
        QCOMPARE(w.text->toPlainText(), QString::fromLocal8Bit(file.readAll()));

        w.selectEntry(QStringLiteral("Station001.txt"));
        QCOMPARE(w.shown(), QStringLiteral("---"));
        QVERIFY(w.text->toPlainText().isEmpty());
    }

    void switchedOffShowsNothingUntilSwitchedOn()
    {
        Window w({station_.archivePath()});
        w.previewSwitch->click();
        w.selectEntry(QStringLiteral("Station001.q4r"));
        QCOMPARE(w.shown(), QStringLiteral("---"));

        // Switching back on runs the main list's selection again: contents refilled, no entry selected.
        w.previewSwitch->click();
        QCOMPARE(w.contents->count(), 5);
        QCOMPARE(w.contents->currentRow(), -1);
        QCOMPARE(w.shown(), QStringLiteral("---"));
    }

    void filesOnDisk()
    {
        const QString rawScan = station_.extract("Station001.q4r");
        const QString picture = station_.extract("Station001-U000000000.q4i");
        QVERIFY(!rawScan.isEmpty() && !picture.isEmpty());

        Window w({picture, rawScan});
        QCOMPARE(w.shown(), QStringLiteral("R--"));
        QVERIFY(w.form.findChild<QWidget*>(QStringLiteral("pQ4AContents"))->isHidden());

        w.files->setCurrentRow(0);
        QCOMPARE(w.shown(), QStringLiteral("-I-"));

        w.previewSwitch->click();
        QCOMPARE(w.shown(), QStringLiteral("---"));
        w.files->setCurrentRow(1);
        QCOMPARE(w.shown(), QStringLiteral("---"));
        w.previewSwitch->click();
        QCOMPARE(w.shown(), QStringLiteral("R--"));
    }

    void stopButtonEndsARawScanPreview()
    {
        Window w({station_.archivePath()});
        w.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        bool pressed = false;
        // Runs when the preview first lets pending events through, as a press of the button would.
        QTimer::singleShot(0, &w.form, [&w, &pressed] {
            auto* stop = w.form.findChild<QAbstractButton*>(QStringLiteral("btnStopLongOp"));
            pressed = stop->isVisible();
            stop->click();
        });
        w.selectEntry(QStringLiteral("Station001.q4r"));
        QVERIFY(pressed);
        QVERIFY(w.form.state().stopRequested);
        QCOMPARE(w.shown(), QStringLiteral("---"));
        QVERIFY(w.form.findChild<QWidget*>(QStringLiteral("pProgress"))->isHidden());

        // The next preview starts afresh.
        w.selectEntry(QStringLiteral("Station001.q4m"));
        w.selectEntry(QStringLiteral("Station001.q4r"));
        QCOMPARE(w.shown(), QStringLiteral("R--"));
    }

    void damagedFilesShowNothing()
    {
        const QString broken = station_.path("Broken.q4r");
        const QString emptyPicture = station_.path("Empty.q4i");
        QFile rawFile(broken);
        QVERIFY(rawFile.open(QIODevice::WriteOnly));
        rawFile.write("Q4R this is not a scan");
        rawFile.close();
        QFile pictureFile(emptyPicture);
        QVERIFY(pictureFile.open(QIODevice::WriteOnly));
        pictureFile.close();

        Window w({broken, emptyPicture, station_.path("Missing.q4r")});
        for (int row = 0; row < 3; ++row) {
            w.files->setCurrentRow(row);
            QCOMPARE(w.shown(), QStringLiteral("---"));
        }
        QVERIFY(w.form.findChild<QWidget*>(QStringLiteral("pProgress"))->isHidden());
    }
};

QRL_UI_TEST(PreviewTest);

#include "preview_test.moc"
