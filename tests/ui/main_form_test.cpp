// The main window as it opens: its controls with their names, texts and states, its caption
// with and without support mode, its sizes, the tools panel's shortcut and the format options.
#include "app/driver/app_globals.h"
#include "app/ui/main_form.h"
#include "scripted_prompts.h"
#include "ui_test_registry.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

namespace {

QString controlText(const QWidget* widget)
{
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(widget))
        return group->title();
    return {};
}

void useArguments(const std::vector<std::string>& arguments)
{
    AppGlobals::SetCommandLineArguments(arguments);
    AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();
}

const QString kCaption = QStringLiteral("Q410 File Manager  [v 1.0.17 P12C14] (64bit)");

} // namespace

class MainFormTest : public QObject {
    Q_OBJECT

    ScriptedPrompts answers_;

    template <class W = QWidget> W* control(TMainForm& form, const char* name)
    {
        auto* widget = form.findChild<W*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qWarning("no control named %s", name);
        return widget;
    }

    bool checked(TMainForm& form, const char* name) { return control<QAbstractButton>(form, name)->isChecked(); }
    bool enabled(TMainForm& form, const char* name) { return control(form, name)->isEnabled(); }

private slots:
    void cleanup() { useArguments({}); }

    void controlsAtStart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        const struct {
            const char* name;
            const char* text;
            bool shown;
            bool enabled;
        } controls[] = {
            {"pLeft", "", true, true},
            {"lblQ4AFiles", "Q410 files", true, true},
            {"lbFileList", "", true, true},
            {"btnAddFile", "", true, true},
            {"btnDelFile", "", true, false},
            {"btnClearAll", "", true, true},
            {"btnConvert", "Convert...", true, false},
            {"btnConvertAll", "Convert all...", true, true},
            {"pQ4AContents", "", false, true},
            {"lblQ4AContents", "Q4A contents", true, true},
            {"lbQ4AContents", "", true, true},
            {"btnConvert2", "Convert selected...", true, false},
            {"btnConvertAll2", "Convert all...", true, true},
            {"splitListBoxes", "", false, true},
            {"splitLeft", "", true, true},
            {"gbCloudFormat", " Point cloud format ", true, true},
            {"rbExportQ4S", "Quarlo Q4S grid", true, true},
            {"rbExportXYZ", "Unstructured text file (X,Y,Z)", true, true},
            {"rbExportXYZI", "Unstructured text file (X,Y,Z,I)", true, true},
            {"rbExportXYZRGB", "Unstructured text file (X,Y,Z,RGB)", true, true},
            {"rbExportXYZIRGB", "Unstructured text file (X,Y,Z,I,RGB)", true, true},
            {"rbExportLAS", "LAS", true, true},
            {"rbExportPTX", "PTX", true, true},
            {"rbExportE57", "E57 (structured, with pictures)", true, true},
            {"rbExportLAZ", "LAZ (compressed LAS)", true, true},
            {"cbExportLAS", "LAS", true, true},
            {"cbSeveralFormats", "Several formats at once", true, true},
            {"gbOptions", "Options", true, true},
            {"cbIgnoreGPS", "Ignore GPS data", true, true},
            {"cbIgnoreTilt", "Ignore tilt data", true, true},
            {"cbIgnoreIncl", "Ignore cols inclination", false, true},
            {"gbImagesFormat", "Image format", true, true},
            {"rbImageJpeg", "JPEG", true, true},
            {"rbImagePng", "PNG", true, true},
            {"rbImageTiff", "TIFF", true, true},
            {"cbPreview", "Preview", true, true},
            {"pTools", "", false, true},
            {"pPreview", "", true, true},
            {"mmCalFile", "", false, true},
            {"icQ4IFile", "", false, true},
            {"icQ4RFile", "", false, true},
            {"tabPreview", "", true, true},
            {"pStation", "", false, true},
            {"viewport3D", "", true, true},
            {"btnStationShow", "&Show station", true, true},
            {"btnResetView", "&Reset view", true, true},
            {"cbIntensity", "&Intensity", true, true},
            {"cbSurface", "S&urface", true, true},
            {"pProgress", "", false, true},
            {"btnStopLongOp", "Cancel", true, true},
            {"pnlSupport", "", false, false},
            {"btnColorParamsOverride", "Pulse Width Adj Params", true, true},
            {"cbWriteTempLog", "Write Temperature Log", true, true},
            {"lblCopyright", "", true, true},
        };
        for (const auto& c : controls)
            QTest::newRow(c.name) << QString::fromLatin1(c.name) << QString::fromLatin1(c.text) << c.shown << c.enabled;
    }

    void controlsAtStart()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        TMainForm form(answers_.prompts());
        QWidget* widget = form.findChild<QWidget*>(name);
        QVERIFY2(widget != nullptr, qPrintable(name));
        if (!text.isEmpty())
            QCOMPARE(controlText(widget), text);
        QCOMPARE(!widget->isHidden(), shown);
        // The control's own state; the support panel's children are disabled with it.
        QCOMPARE(!widget->testAttribute(Qt::WA_ForceDisabled), enabled);
    }

    void choicesAtStart()
    {
        TMainForm form(answers_.prompts());
        QVERIFY(checked(form, "rbExportQ4S"));
        QVERIFY(checked(form, "rbImageJpeg"));
        QVERIFY(checked(form, "cbPreview"));
        QVERIFY(checked(form, "cbIgnoreIncl"));
        QVERIFY(checked(form, "cbWriteTempLog"));
        QVERIFY(!checked(form, "cbIgnoreGPS"));
        QVERIFY(!checked(form, "cbIgnoreTilt"));
        QVERIFY(control<QLabel>(form, "lblCopyright")->text().contains(QStringLiteral("Quarlo")));
    }

    void captionAndSupportPanel_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("support");
        QTest::newRow("no arguments") << QStringList() << false;
        QTest::newRow("/support") << QStringList{QStringLiteral("/support")} << true;
        QTest::newRow("-SUPPORT in capitals") << QStringList{QStringLiteral("-SUPPORT")} << true;
        QTest::newRow("one file") << QStringList{QStringLiteral("station.q4a")} << false;
        QTest::newRow("support without its slash") << QStringList{QStringLiteral("support")} << false;
    }

    void captionAndSupportPanel()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, support);
        std::vector<std::string> argv;
        for (const QString& argument : arguments)
            argv.push_back(argument.toStdString());
        AppGlobals::SetCommandLineArguments(argv);

        TMainForm form(answers_.prompts());
        QCOMPARE(form.windowTitle(), support ? kCaption + QStringLiteral(" ** SUPPORT MODE **") : kCaption);
        QWidget* panel = control(form, "pnlSupport");
        QCOMPARE(!panel->isHidden(), support);
        QCOMPARE(panel->isEnabled(), support);
        QVERIFY(form.lists().mainList().empty());
    }

    void sizeAtStartAndItsMinimum()
    {
        TMainForm form(answers_.prompts());
        QCOMPARE(form.size(), QSize(TMainForm::kStartWidth, TMainForm::kStartHeight));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.resize(500, 300);
        QCOMPARE(form.size(), QSize(760, 580));
        form.resize(700, 900);
        QCOMPARE(form.size(), QSize(760, 900));
    }

    void toolsPanelToggledByCtrlShiftSpace()
    {
        TMainForm form(answers_.prompts());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QWidget* tools = control(form, "pTools");
        control(form, "btnConvertAll")->setFocus();

        QTest::keyClick(&form, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(tools->isVisible());
        QTest::keyClick(&form, Qt::Key_Space, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(tools->isVisible());
        QTest::keyClick(&form, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!tools->isVisible());
    }

    void formatChoiceSetsTheOptions()
    {
        TMainForm form(answers_.prompts());
        form.show();
        control<QAbstractButton>(form, "rbImagePng")->click();
        QCOMPARE(form.state().options.imageFormat, ImageFormat::Png);

        control<QAbstractButton>(form, "rbExportXYZ")->click();
        QCOMPARE(form.state().options.cloudFormat, CloudFormat::XYZ);
        for (const char* option : {"cbIgnoreGPS", "cbIgnoreTilt"}) {
            QVERIFY(checked(form, option));
            QVERIFY(!enabled(form, option));
        }
        QVERIFY(checked(form, "rbImageJpeg"));
        QVERIFY(enabled(form, "rbImagePng") && enabled(form, "rbImageTiff"));

        control<QAbstractButton>(form, "rbImageTiff")->click();
        control<QAbstractButton>(form, "rbExportLAS")->click();
        for (const char* option : {"cbIgnoreGPS", "cbIgnoreTilt"}) {
            QVERIFY(!checked(form, option));
            QVERIFY(enabled(form, option));
        }
        QVERIFY(checked(form, "rbImageJpeg"));
        QVERIFY(!enabled(form, "rbImagePng") && !enabled(form, "rbImageTiff"));
        QCOMPARE(form.state().options.imageFormat, ImageFormat::Jpeg);

        control<QAbstractButton>(form, "cbIgnoreGPS")->click();
        QVERIFY(form.state().options.ignoreGPS);
        control<QAbstractButton>(form, "rbExportQ4S")->click();
        QVERIFY(!form.state().options.ignoreGPS);
        QVERIFY(enabled(form, "rbImagePng") && enabled(form, "rbImageTiff"));
    }

    // The check boxes choose a set: the options follow its first format that is not a text list,
    // the last format cannot be unchecked, and one format again keeps the leading one.
    void severalFormatsAtOnce()
    {
        TMainForm form(answers_.prompts());
        form.show();
        auto* pages = control<QStackedWidget>(form, "swCloudFormat");
        QCOMPARE(pages->currentIndex(), 0);
        control<QAbstractButton>(form, "cbSeveralFormats")->click();
        QCOMPARE(pages->currentIndex(), 1);
        QVERIFY(checked(form, "cbExportQ4S"));

        control<QAbstractButton>(form, "cbExportXYZ")->click();
        control<QAbstractButton>(form, "cbExportQ4S")->click();
        QCOMPARE(form.state().options.cloudFormat, CloudFormat::XYZ);
        QVERIFY(checked(form, "cbIgnoreGPS") && !enabled(form, "cbIgnoreGPS"));

        control<QAbstractButton>(form, "cbExportE57")->click();
        const ConverterOptions& options = form.state().options;
        QCOMPARE(options.cloudFormat, CloudFormat::E57);
        QCOMPARE(options.moreCloudFormats, std::vector<CloudFormat>{CloudFormat::XYZ});
        QVERIFY(!checked(form, "cbIgnoreGPS") && enabled(form, "cbIgnoreGPS"));
        QVERIFY(!enabled(form, "rbImagePng"));
        // A choice made for the leading format stays while others are added.
        control<QAbstractButton>(form, "cbIgnoreTilt")->click();
        control<QAbstractButton>(form, "cbExportLAZ")->click();
        QVERIFY(options.ignoreTilt);
        QCOMPARE(options.moreCloudFormats, (std::vector<CloudFormat>{CloudFormat::XYZ, CloudFormat::LAZ}));

        for (const char* name : {"cbExportXYZ", "cbExportLAZ", "cbExportE57"})
            control<QAbstractButton>(form, name)->click();
        QVERIFY(checked(form, "cbExportE57"));
        QCOMPARE(options.cloudFormat, CloudFormat::E57);
        QVERIFY(options.moreCloudFormats.empty());

        control<QAbstractButton>(form, "cbExportPTX")->click();
        control<QAbstractButton>(form, "cbSeveralFormats")->click();
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(checked(form, "rbExportPTX") == false && checked(form, "rbExportE57"));
        QVERIFY(options.moreCloudFormats.empty());
    }
};

QRL_UI_TEST(MainFormTest);

#include "main_form_test.moc"
