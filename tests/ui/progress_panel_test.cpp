// The progress panel over the main window: nested starts and stops, the bar, and the stop
// button that marks the run as stopping.
#include "app/ui/main_form.h"
#include "scripted_prompts.h"
#include "ui_test_registry.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

class ProgressPanelTest : public QObject {
    Q_OBJECT

    struct Panel {
        ScriptedPrompts answers;
        TMainForm form{answers.prompts()};
        QWidget* panel = form.findChild<QWidget*>(QStringLiteral("pProgress"));
        QLabel* label = form.findChild<QLabel*>(QStringLiteral("lblProgress"));
        QProgressBar* bar = form.findChild<QProgressBar*>(QStringLiteral("pbProgress"));
        QPushButton* stop = form.findChild<QPushButton*>(QStringLiteral("btnStopLongOp"));

        Panel()
        {
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
        }
    };

private slots:
    void nestedStartsCloseWithTheOutermostStop()
    {
        Panel p;
        p.form.progressStart(true, QStringLiteral("Converting station.q4a"));
        QVERIFY(p.panel->isVisible());
        QCOMPARE(p.panel->geometry(), p.form.rect());
        QCOMPARE(p.label->text(), QStringLiteral("Converting station.q4a"));

        p.form.progressStart(false, QStringLiteral("Reading scan"));
        QCOMPARE(p.form.state().progressDepth, 1);
        QVERIFY(!p.bar->isVisible());
        p.form.progressStart(true, QStringLiteral("Writing grid"));
        QVERIFY(p.bar->isVisible());
        QVERIFY(p.form._progressStep(40, QStringLiteral("Writing grid 40%")));
        QCOMPARE(p.bar->value(), 40);
        QCOMPARE(p.label->text(), QStringLiteral("Writing grid 40%"));

        p.form.progressStop();
        p.form.progressStop();
        QVERIFY(p.panel->isVisible());
        p.form.progressStop();
        QVERIFY(!p.panel->isVisible());
        QVERIFY(p.label->text().isEmpty());
        QCOMPARE(p.bar->value(), 0);
    }

    void panelFollowsTheWindowsSize()
    {
        Panel p;
        p.form.progressStart(false, QString());
        p.form.resize(900, 700);
        QCOMPARE(p.panel->geometry(), p.form.rect());
        p.form.progressStop();
    }

    void stopButtonAsksOnceAndANewRunClearsIt()
    {
        Panel p;
        p.form.progressStart(true, QStringLiteral("Converting"));
        QVERIFY(p.form._progressStep(10));
        QTest::mouseClick(p.stop, Qt::LeftButton);
        QTest::mouseClick(p.stop, Qt::LeftButton);
        QCOMPARE(p.stop->text(), QStringLiteral("Cancel (aborting...)"));
        QVERIFY(p.form.state().stopRequested);
        QVERIFY(!p.form._progressStep(20));

        // A nested start keeps the request; only a start from hidden clears it.
        p.form.progressStart(false, QStringLiteral("Inner"));
        QVERIFY(!p.form._progressStep(30));
        p.form.progressStop();
        p.form.progressStop();
        QVERIFY(p.form.state().stopRequested);

        p.form.progressStart(true, QStringLiteral("Next run"));
        QCOMPARE(p.stop->text(), QStringLiteral("Cancel"));
        QVERIFY(p.form._progressStep(5));
        p.form.progressStop();
    }
};

QRL_UI_TEST(ProgressPanelTest);

#include "progress_panel_test.moc"
