// The overwrite question: its text, and the answer each button gives with and without
// "apply to all".
#include "app/driver/converter_state.h"
#include "app/ui/overwrite_request_form.h"
#include "app/ui/window_prompts.h"
#include "ui_test_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

class OverwriteRequestFormTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("applyToAll");
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << "btnYes" << false << int(owYes);
        QTest::newRow("yes to all") << "btnYes" << true << int(owYesToAll);
        QTest::newRow("no") << "btnNo" << false << int(owNo);
        QTest::newRow("no to all") << "btnNo" << true << int(owNoToAll);
        QTest::newRow("cancel") << "btnCancel" << false << int(owCancel);
        QTest::newRow("cancel, box checked") << "btnCancel" << true << int(owCancel);
    }

    void answers()
    {
        QFETCH(QString, button);
        QFETCH(bool, applyToAll);
        QFETCH(int, result);
        TOverwriteRequestForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* box = form.findChild<QCheckBox*>(QStringLiteral("cbApplyToAll"));
        QVERIFY(!box->isChecked());
        box->setChecked(applyToAll);
        QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(form.result(), result);
        QVERIFY(!form.isVisible());
    }

    void escapeCancels()
    {
        TOverwriteRequestForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.findChild<QCheckBox*>(QStringLiteral("cbApplyToAll"))->setChecked(true);
        QTest::keyClick(&form, Qt::Key_Escape);
        QCOMPARE(form.result(), int(owCancel));
    }

    void windowAndQuestion()
    {
        TOverwriteRequestForm form;
        form.setPath(QStringLiteral("/data/out dir/Station 001.q4s"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Confirm overwrite"));
        QCOMPARE(form.size(), QSize(404, 151));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
                 QStringLiteral("\"/data/out dir/Station 001.q4s\" already exists.\nOverwrite?"));
        QCOMPARE(form.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("?"));
        QCOMPARE(form.findChild<QCheckBox*>(QStringLiteral("cbApplyToAll"))->text(),
                 QStringLiteral("Apply the same decision to all occurrences"));
    }

    void modalQuestionReturnsTheAnswer()
    {
        QString shownText;
        QTimer::singleShot(0, this, [&shownText] {
            QWidget* dialog = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (qobject_cast<TOverwriteRequestForm*>(top) != nullptr && top->isVisible())
                    dialog = top;
            QVERIFY(dialog != nullptr);
            shownText = dialog->findChild<QLabel*>(QStringLiteral("lblMessage"))->text();
            dialog->findChild<QCheckBox*>(QStringLiteral("cbApplyToAll"))->setChecked(true);
            dialog->findChild<QPushButton*>(QStringLiteral("btnNo"))->click();
        });
        QCOMPARE(QueryOverwrite(QStringLiteral("/out/a.las")), int(owNoToAll));
        QVERIFY(shownText.startsWith(QStringLiteral("\"/out/a.las\"")));
    }
};

QRL_UI_TEST(OverwriteRequestFormTest);

#include "overwrite_request_form_test.moc"
