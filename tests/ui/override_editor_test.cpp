// The support panel's pulse-width override editor: the button's checks before it opens, the
// coefficient boxes that follow the order, and what Ok saves in the scanner's settings file.
#include "app/driver/app_globals.h"
#include "app/driver/utility.h"
#include "app/ui/equaliz_params_override.h"
#include "app/ui/main_form.h"
#include "scripted_prompts.h"
#include "station_fixture.h"
#include "ui_test_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const char* const kBoxes[] = {"edA", "edB", "edC", "edD", "edE"};

QString iniPath(const StationFixture& station)
{
    return station.path("DataOverrides/Q410PS300000/ValueOverrides.ini");
}

} // namespace

class OverrideEditorTest : public QObject {
    Q_OBJECT

    StationFixture station_;
    OverrideEditorTarget target_;
    QStringList messages_;

    std::unique_ptr<TEqualizParamsOverride> openEditor(const std::string& programFolder)
    {
        return std::make_unique<TEqualizParamsOverride>(
            ValueOverrides(programFolder), target_,
            [this](const std::string& text) { messages_.append(QString::fromStdString(text)); });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(station_.written);
        QVERIFY(QDir().mkpath(station_.path("DataOverrides")));
        FileLists lists;
        lists.addFiles({station_.archive}, false);
        QCOMPARE(findOverrideEditorTarget(lists, target_), std::string());
    }

    void init() { messages_.clear(); }

    void supportButtonChecksFirst()
    {
        ScriptedPrompts answers;
        AppGlobals::SetCommandLineArguments({"/support"});
        TMainForm form(answers.prompts(), ValueOverrides(station_.dir.path()));
        AppGlobals::SetCommandLineArguments({});
        AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();
        auto* button = form.findChild<QPushButton*>(QStringLiteral("btnColorParamsOverride"));
        button->click();
        form.addFiles({station_.path("Missing.q4a")});
        button->click();
        QCOMPARE(answers.messages,
                 (QStringList{"Load an Q4A file first.", station_.path("Missing.q4a") + ": file not found."}));

        form.addFiles({station_.archivePath()});
        QString opened;
        QTimer::singleShot(0, this, [&opened] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* editor = qobject_cast<TEqualizParamsOverride*>(top); editor && editor->isVisible()) {
                    opened = QString::fromStdString(editor->editor().serial());
                    editor->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
                }
        });
        button->click();
        QCOMPARE(opened, QStringLiteral("Q410PS300000"));
        QCOMPARE(answers.messages.size(), 2);
    }

    void boxesFollowTheOrder()
    {
        const auto editor = openEditor(station_.dir.path());
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit pulse width adjusting function's parameters"));
        QCOMPARE(editor->findChild<QLabel*>(QStringLiteral("lblLSSerialInfo"))->text(),
                 QStringLiteral("Editing parameters for LS with serial Q410PS300000"));
        auto* order = editor->findChild<QComboBox*>(QStringLiteral("pbFnType"));
        const struct {
            int index;
            const char* enabled;  // per box A to E
        } cases[] = {{0, "-----"}, {1, "AB---"}, {2, "ABC--"}, {3, "ABCD-"}};
        for (const auto& c : cases) {
            order->setCurrentIndex(c.index);
            QString enabled;
            for (int i = 0; i < 5; ++i)
                enabled += editor->findChild<QLineEdit*>(QString::fromLatin1(kBoxes[i]))->isEnabled()
                               ? QChar(QLatin1Char("ABCDE"[i]))
                               : QChar(QLatin1Char('-'));
            QCOMPARE(enabled, QString::fromLatin1(c.enabled));
        }
    }

    void okSavesTheGivenValues()
    {
        QFile::remove(iniPath(station_));
        const auto editor = openEditor(station_.dir.path());
        editor->findChild<QComboBox*>(QStringLiteral("pbFnType"))->setCurrentIndex(1);
        editor->findChild<QLineEdit*>(QStringLiteral("edA"))->setText(QStringLiteral("0,5"));
        editor->findChild<QLineEdit*>(QStringLiteral("edB"))->setText(QStringLiteral("-1"));
        editor->findChild<QLineEdit*>(QStringLiteral("edC"))->setText(QStringLiteral("7"));
        editor->findChild<QCheckBox*>(QStringLiteral("cbUseOverrides"))->setChecked(true);
        editor->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QCOMPARE(editor->result(), int(QDialog::Accepted));
        QVERIFY(messages_.isEmpty());

        QFile ini(iniPath(station_));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString saved = QString::fromLatin1(ini.readAll());
        for (const char* line : {"Order=1", "A=5.000000e-01", "B=-1.000000e+00", "C=\n", "UseOverrides=1"})
            QVERIFY2(saved.contains(QString::fromLatin1(line)), line);

        // Shown again as saved: fixed-point where the value allows it.
        const auto again = openEditor(station_.dir.path());
        QCOMPARE(again->findChild<QComboBox*>(QStringLiteral("pbFnType"))->currentIndex(), 1);
        QCOMPARE(again->findChild<QLineEdit*>(QStringLiteral("edA"))->text(), QStringLiteral("0.500000"));
        QVERIFY(again->findChild<QCheckBox*>(QStringLiteral("cbUseOverrides"))->isChecked());
    }

    void valuesFromTheArchiveAreShownNotSaved()
    {
        QFile::remove(iniPath(station_));
        const auto editor = openEditor(station_.dir.path());
        editor->findChild<QPushButton*>(QStringLiteral("btnGetValsFromQ4A"))->click();
        const int order = target_.instrument.pulseWidthOrder - 1;
        QVERIFY(order >= 1 && order <= 3);
        QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("pbFnType"))->currentIndex(), order);
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("edA"))->text(),
                 QString::fromStdString(Utility::utDouble2Str(6, target_.instrument.pulseWidthCoefficients[0])));
        QVERIFY(!QFile::exists(iniPath(station_)));
    }

    void withoutTheOverridesFolderNothingIsSaved()
    {
        testing_support::TempDir elsewhere;
        const auto editor = openEditor(elsewhere.path());
        editor->findChild<QPushButton*>(QStringLiteral("btnOk"))->click();
        QVERIFY(messages_.contains(QStringLiteral("Error: could not create 'DataOverrides' subfolder.")));
        QVERIFY(!QDir(QString::fromStdString(elsewhere.file("DataOverrides"))).exists());
    }
};

QRL_UI_TEST(OverrideEditorTest);

#include "override_editor_test.moc"
