// Signals of the main window's controls tied to their handlers, and the handlers of the option
// controls, the convert buttons and the tools panel's shortcut.
#include "app/ui/main_form.h"

#include "app/driver/option_handlers.h"
#include "app/ui/campaign_panel.h"
#include "app/ui/equaliz_params_override.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QKeySequence>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace {

void setChoice(QAbstractButton* button, bool checked, bool enabled)
{
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
    button->setEnabled(enabled);
}

} // namespace

void TMainForm::connectHandlers()
{
    connect(lbFileList_, &QListWidget::currentRowChanged, this, &TMainForm::lbFileListChange);
    connect(lbFileList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        lists_.mainList().setChecked(lbFileList_->row(item), item->checkState() == Qt::Checked);
        lbFileListChangeCheck();
    });
    connect(lbQ4AContents_, &QListWidget::currentRowChanged, this, &TMainForm::lbQ4AContentsChange);
    connect(lbQ4AContents_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        lists_.contentsList().setChecked(lbQ4AContents_->row(item), item->checkState() == Qt::Checked);
        lbQ4AContentsChangeCheck();
    });
    connect(btnAddFile_, &QToolButton::clicked, this, &TMainForm::btnAddFileClick);
    connect(btnDelFile_, &QToolButton::clicked, this, &TMainForm::btnDelFileClick);
    connect(btnClearAll_, &QToolButton::clicked, this, &TMainForm::btnClearAllClick);

    const std::pair<QPushButton*, std::function<void()>> conversions[] = {
        {btnConvert_, [this] { driver_.ConvertMainList(false); }},
        {btnConvertAll_, [this] { driver_.ConvertMainList(true); }},
        {btnConvert2_, [this] { driver_.ConvertQ4AList(false); }},
        {btnConvertAll2_, [this] { driver_.ConvertQ4AList(true); }}};
    for (const auto& [button, conversion] : conversions)
        connect(button, &QPushButton::clicked, this, [this, conversion = conversion] { convertAndReport(conversion); });

    connect(cloudFormats_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            cloudFormatChange(static_cast<CloudFormat>(id));
    });
    connect(cloudFormatSet_, &QButtonGroup::buttonToggled, this,
            [this](QAbstractButton* button, bool) { cloudFormatSetChange(button); });
    connect(cbSeveralFormats_, &QCheckBox::toggled, this, &TMainForm::severalFormatsChange);
    connect(cbIgnoreGPS_, &QCheckBox::toggled, this, [this](bool on) { state_.options.ignoreGPS = on; });
    connect(cbIgnoreTilt_, &QCheckBox::toggled, this, [this](bool on) { state_.options.ignoreTilt = on; });
    connect(cbWriteTempLog_, &QCheckBox::toggled, this, [this](bool on) { state_.options.writeTempLog = on; });
    const std::pair<QRadioButton*, ImageFormat> imageFormats[] = {
        {rbImageJpeg_, ImageFormat::Jpeg}, {rbImagePng_, ImageFormat::Png}, {rbImageTiff_, ImageFormat::Tiff}};
    for (const auto& [radio, format] : imageFormats)
        connect(radio, &QRadioButton::toggled, this, [this, format = format](bool on) {
            if (on)
                state_.options.imageFormat = format;
        });
    connect(cbPreview_, &QCheckBox::toggled, this, &TMainForm::cbPreviewChange);
    connect(btnColorParamsOverride_, &QPushButton::clicked, this, &TMainForm::btnColorParamsOverrideClick);
    connect(pCampaign_, &CampaignPanel::registerRequested, this, &TMainForm::registerCampaign);
    connect(pCampaign_, &CampaignPanel::registerAgainRequested, this, &TMainForm::registerCampaignAgain);

    // A shortcut, so that a focused button or list does not take the space for itself first.
    auto* toolsShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Space), this);
    toolsShortcut->setContext(Qt::WindowShortcut);
    connect(toolsShortcut, &QShortcut::activated, this, &TMainForm::toggleTools);
    connectKeyboard();
}

void TMainForm::cloudFormatChange(CloudFormat format)
{
    selectCloudFormat(state_.options, format);
    applyOptions();
}

void TMainForm::cloudFormatSetChange(QAbstractButton* changed)
{
    std::vector<CloudFormat> formats;
    for (const CloudFormatInfo& info : cloudFormatTable())
        if (cloudFormatSet_->button(static_cast<int>(info.format))->isChecked())
            formats.push_back(info.format);
    if (formats.empty()) {
        const QSignalBlocker setBlocker(cloudFormatSet_);
        setChoice(changed, true, true);
        return;
    }
    selectCloudFormats(state_.options, std::move(formats));
    applyOptions();
}

void TMainForm::severalFormatsChange(bool several)
{
    if (!several)
        state_.options.moreCloudFormats.clear();
    applyOptions();
}

void TMainForm::applyOptions()
{
    const ConverterOptions& options = state_.options;
    // The groups report toggles themselves; a format shown here is no new choice.
    const QSignalBlocker groupBlocker(cloudFormats_);
    const QSignalBlocker setBlocker(cloudFormatSet_);
    setChoice(cloudFormats_->button(static_cast<int>(options.cloudFormat)), true, true);
    const std::vector<CloudFormat> chosen = requestedCloudFormats(options);
    for (const CloudFormatInfo& info : cloudFormatTable())
        setChoice(cloudFormatSet_->button(static_cast<int>(info.format)),
                  std::find(chosen.begin(), chosen.end(), info.format) != chosen.end(), true);
    cloudFormatPages_->setCurrentIndex(cbSeveralFormats_->isChecked() ? 1 : 0);
    setChoice(cbIgnoreGPS_, options.ignoreGPS, options.ignoreGPSEnabled);
    setChoice(cbIgnoreTilt_, options.ignoreTilt, options.ignoreTiltEnabled);
    setChoice(cbIgnoreIncl_, true, true);  // hidden: the inclination is always ignored
    setChoice(rbImageJpeg_, options.imageFormat == ImageFormat::Jpeg, options.imageJpegEnabled);
    setChoice(rbImagePng_, options.imageFormat == ImageFormat::Png, options.imagePngEnabled);
    setChoice(rbImageTiff_, options.imageFormat == ImageFormat::Tiff, options.imageTiffEnabled);
    setChoice(cbPreview_, options.preview, true);
}

void TMainForm::btnColorParamsOverrideClick()
{
    OverrideEditorTarget target;
    const std::string problem = findOverrideEditorTarget(lists_, target);
    if (!problem.empty()) {
        ShowMessage(problem);
        return;
    }
    TEqualizParamsOverride editor(overrides_, target, [this](const std::string& text) { ShowMessage(text); }, this);
    editor.exec();
}

void TMainForm::toggleTools() { pTools_->setVisible(pTools_->isHidden()); }

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lbFileList_->viewport() && lbFileListDragDrop(event))
        return true;
    return QWidget::eventFilter(watched, event);
}
