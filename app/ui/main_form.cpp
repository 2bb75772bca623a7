// Construction of the main window: every control with its name, text and first state, laid out
// in group boxes with the platform's fonts.
#include "app/ui/main_form.h"

#include "app/driver/app_globals.h"
#include "app/driver/output_formats.h"
#include "app/ui/button_icons.h"
#include "app/ui/campaign_panel.h"
#include "app/ui/image_view.h"
#include "app/ui/named_widget.h"
#include "app/ui/progress_panel.h"
#include "app/ui/splitter_bar.h"
#include "app/ui/station_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shown as the window title, with a bitness suffix appended by the constructor.
const char* const kCaption = "Q410 File Manager  [v 1.0.17 P12C14]";
// Rich text for the bottom bar, where buildBottomBar lets the link open outside the window.
const char* const kCopyrightLink =
    "<a href=\"https://quarlo.example/q410/docs\" style=\"text-decoration:none\">&copy; Quarlo &mdash; "
    "documentation</a>";
// Fixed sizes in pixels: the left panel's width, the contents panel's height, the tools panel's
// height and the support panel's least width.
constexpr int kLeftPanelWidth = 289;
constexpr int kContentsPanelHeight = 260;
constexpr int kToolsPanelHeight = 89;
constexpr int kSupportPanelWidth = 162;

// The set-up both lists share: one selected row at a time, and uniform heights so the view need
// not measure every row.
QListWidget* checkList(const char* name)
{
    auto* list = named<QListWidget>(name);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

QToolButton* pictureButton(const char* name, ListButtonIcon icon, const char* tip)
{
    auto* button = named<QToolButton>(name);
    button->setIcon(listButtonIcon(icon));
    // Icons are drawn at 20 x 20 on flat buttons that raise only under the mouse.
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    button->setToolTip(QString::fromLatin1(tip));
    return button;
}

QLabel* heading(const char* name, const char* text)
{
    auto* label = named<QLabel>(name, QString::fromLatin1(text));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Both buttons share the row's width equally.
QHBoxLayout* buttonRow(QPushButton* first, QPushButton* second)
{
    auto* row = new QHBoxLayout;
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    return row;
}

} // namespace

// driver_ is given state_, lists_ and overrides_ by reference with this window as its host; those
// members are declared before driver_, so they exist when it is built.
TMainForm::TMainForm(WindowPrompts prompts, ValueOverrides overrides, QWidget* parent)
    : QWidget(parent), prompts_(std::move(prompts)), overrides_(std::move(overrides)),
      driver_(state_, lists_, *this, overrides_)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kCaption) + QStringLiteral(" (64bit)"));

    auto* body = new QHBoxLayout;
    // No spacing, so the splitter bar sits directly against the panels on either side.
    body->setSpacing(0);
    pLeft_ = buildLeftPanel();
    body->addWidget(pLeft_);
    splitLeft_ = new SplitterBar(Qt::Vertical, pLeft_, true, 200, this);
    splitLeft_->setObjectName(QStringLiteral("splitLeft"));
    body->addWidget(splitLeft_);
    body->addWidget(buildRightSide(), 1);
    body->addWidget(buildSupportPanel());

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 4);
    root->setSpacing(4);
    root->addLayout(body, 1);
    root->addWidget(buildBottomBar());

    // The contents panel, its splitter, the tools panel and the previews start hidden, while the
    // left splitter is shown.
    pQ4AContents_->hide();
    splitListBoxes_->hide();
    pTools_->hide();
    hidePreviews();
    splitLeft_->show();

    // Thumbnails develop one at a time beside the window's own work.
    thumbnails_.setMaxThreadCount(1);
    pProgress_ = new TProgressPanel(this);
    // The panel's stop button reaches the window's stop handler.
    connect(pProgress_, &TProgressPanel::stopClicked, this, &TMainForm::btnStopLongOpClick);

    // The command line is read before the support-mode test here and the one in formCreate, both
    // of which depend on it.
    AppGlobals::EnableSpecialFeaturesFromCmdLineParameters();
    if (AppGlobals::IsSupportModeEnabled())
        setWindowTitle(windowTitle() + QStringLiteral(" ** SUPPORT MODE **"));

    connectHandlers();
    formCreate();
    // Never smaller than 760 x 580, nor so small that the platform's fonts get clipped.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(kMinimumWidth, kMinimumHeight)));
    // Starts at 1090 x 681, or at the minimum size where that is larger in either dimension.
    resize(QSize(kStartWidth, kStartHeight).expandedTo(minimumSize()));
}

TMainForm::~TMainForm()
{
    // Queued thumbnails are dropped first, then any still running are waited for, so none is still
    // working once the window's members are destroyed.
    thumbnails_.clear();
    thumbnails_.waitForDone();
}

void TMainForm::formCreate()
{
    // The support panel and the inclination check box start hidden; the panel is shown and enabled
    // again in support mode, and nothing here shows the check box again.
    pnlSupport_->hide();
    pnlSupport_->setEnabled(false);
    cbIgnoreIncl_->hide();
    // The options and both list checks run once here, before any list event has fired.
    applyOptions();
    lbFileListChangeCheck();
    lbQ4AContentsChangeCheck();
    if (AppGlobals::IsSupportModeEnabled()) {
        pnlSupport_->show();
        pnlSupport_->setEnabled(true);
    }
}

QWidget* TMainForm::buildLeftPanel()
{
    auto* panel = named<QWidget>("pLeft");
    // The width is fixed; the right margin of 4 leaves a gap before the left splitter.
    panel->setFixedWidth(kLeftPanelWidth);
    pQ4AContents_ = buildContentsPanel();
    splitListBoxes_ = new SplitterBar(Qt::Horizontal, pQ4AContents_, false, 150, panel);
    splitListBoxes_->setObjectName(QStringLiteral("splitListBoxes"));

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 4, 0);
    // Only the file list area stretches; the contents panel keeps its fixed 260-pixel height.
    layout->addWidget(buildFileListArea(), 1);
    layout->addWidget(splitListBoxes_);
    layout->addWidget(pQ4AContents_);
    return panel;
}

QWidget* TMainForm::buildFileListArea()
{
    auto* area = new QWidget;
    btnAddFile_ = pictureButton("btnAddFile", ListButtonIcon::Add, "Add Q4A files to the list");
    btnDelFile_ = pictureButton("btnDelFile", ListButtonIcon::Remove, "Remove the checked files from the list");
    btnClearAll_ = pictureButton("btnClearAll", ListButtonIcon::Clear, "Remove all files from the list");
    lbFileList_ = checkList("lbFileList");
    lbFileList_->setAcceptDrops(true);
    // Drops arrive at the viewport, not at the list itself, so the viewport accepts them and is
    // filtered by this window's eventFilter.
    lbFileList_->viewport()->setAcceptDrops(true);
    lbFileList_->viewport()->installEventFilter(this);
    btnConvert_ = named<QPushButton>("btnConvert", QStringLiteral("Convert..."));
    btnConvertAll_ = named<QPushButton>("btnConvertAll", QStringLiteral("Convert all..."));

    auto* header = new QHBoxLayout;
    header->addWidget(heading("lblQ4AFiles", "Q410 files"), 1);
    header->addWidget(btnAddFile_);
    header->addWidget(btnDelFile_);
    header->addWidget(btnClearAll_);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(header);
    layout->addWidget(lbFileList_, 1);
    layout->addLayout(buttonRow(btnConvert_, btnConvertAll_));
    return area;
}

QWidget* TMainForm::buildContentsPanel()
{
    auto* panel = named<QWidget>("pQ4AContents");
    panel->setFixedHeight(kContentsPanelHeight);
    lbQ4AContents_ = checkList("lbQ4AContents");
    btnConvert2_ = named<QPushButton>("btnConvert2", QStringLiteral("Convert selected..."));
    btnConvertAll2_ = named<QPushButton>("btnConvertAll2", QStringLiteral("Convert all..."));

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(heading("lblQ4AContents", "Q4A contents"));
    layout->addWidget(lbQ4AContents_, 1);
    layout->addLayout(buttonRow(btnConvert2_, btnConvertAll2_));
    return panel;
}

QWidget* TMainForm::buildRightSide()
{
    auto* side = new QWidget;
    cbPreview_ = named<QCheckBox>("cbPreview", QStringLiteral("Preview"));

    auto* optionColumn = new QVBoxLayout;
    optionColumn->addWidget(buildOptionsGroup());
    optionColumn->addWidget(buildImageFormatGroup());
    optionColumn->addStretch(1);
    // The stretch above pins the preview check box to the bottom of the column.
    optionColumn->addWidget(cbPreview_);

    auto* choices = new QHBoxLayout;
    // The format group takes three parts of the width to the option column's two.
    choices->addWidget(buildCloudFormatGroup(), 3);
    choices->addLayout(optionColumn, 2);

    auto* tools = named<QFrame>("pTools");
    tools->setFrameShape(QFrame::StyledPanel);
    // It sits below the preview area, which takes the remaining height.
    tools->setFixedHeight(kToolsPanelHeight);
    pTools_ = tools;

    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addLayout(choices);
    layout->addWidget(buildPreviewArea(), 1);
    layout->addWidget(pTools_);
    return side;
}

QGroupBox* TMainForm::buildCloudFormatGroup()
{
    auto* group = named<QGroupBox>("gbCloudFormat", QStringLiteral(" Point cloud format "));
    // One format as radio buttons, or several as check boxes, on two pages of the same rows.
    cloudFormats_ = new QButtonGroup(group);
    cloudFormats_->setObjectName(QStringLiteral("CloudFileFormat"));
    cloudFormatSet_ = new QButtonGroup(group);
    cloudFormatSet_->setObjectName(QStringLiteral("CloudFileFormats"));
    // Not exclusive, so any number of formats can be checked at once.
    cloudFormatSet_->setExclusive(false);
    auto* single = new QWidget;
    auto* several = new QWidget;
    auto* singleLayout = new QVBoxLayout(single);
    auto* severalLayout = new QVBoxLayout(several);
    for (QVBoxLayout* layout : {singleLayout, severalLayout})
        layout->setContentsMargins(0, 0, 0, 0);
    // Each table row gets a radio button and a check box with the same caption, and both carry the
    // format's enum value as their id, so a button maps back to its format.
    for (const CloudFormatInfo& info : cloudFormatTable()) {
        const QString caption = QString::fromLatin1(info.caption);
        auto* radio = named<QRadioButton>(info.radioButton, caption);
        cloudFormats_->addButton(radio, static_cast<int>(info.format));
        singleLayout->addWidget(radio);
        auto* check = new QCheckBox(caption);
        check->setObjectName(QStringLiteral("cbExport") + QString::fromLatin1(info.keyword));
        cloudFormatSet_->addButton(check, static_cast<int>(info.format));
        severalLayout->addWidget(check);
    }
    cloudFormatPages_ = named<QStackedWidget>("swCloudFormat");
    // Page 0 holds the radio buttons, page 1 the check boxes.
    cloudFormatPages_->addWidget(single);
    cloudFormatPages_->addWidget(several);
    cbSeveralFormats_ = named<QCheckBox>("cbSeveralFormats", QStringLiteral("Several formats at once"));
    cbSeveralFormats_->setToolTip(
        QStringLiteral("Every checked format is written from the same conversion of each scan"));

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(cloudFormatPages_);
    layout->addStretch(1);
    layout->addWidget(cbSeveralFormats_);
    return group;
}

QGroupBox* TMainForm::buildOptionsGroup()
{
    auto* group = named<QGroupBox>("gbOptions", QStringLiteral("Options"));
    cbIgnoreGPS_ = named<QCheckBox>("cbIgnoreGPS", QStringLiteral("Ignore GPS data"));
    cbIgnoreTilt_ = named<QCheckBox>("cbIgnoreTilt", QStringLiteral("Ignore tilt data"));
    cbIgnoreIncl_ = named<QCheckBox>("cbIgnoreIncl", QStringLiteral("Ignore cols inclination"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(cbIgnoreGPS_);
    layout->addWidget(cbIgnoreTilt_);
    layout->addWidget(cbIgnoreIncl_);
    return group;
}

QGroupBox* TMainForm::buildImageFormatGroup()
{
    auto* group = named<QGroupBox>("gbImagesFormat", QStringLiteral("Image format"));
    rbImageJpeg_ = named<QRadioButton>("rbImageJpeg", QStringLiteral("JPEG"));
    rbImagePng_ = named<QRadioButton>("rbImagePng", QStringLiteral("PNG"));
    rbImageTiff_ = named<QRadioButton>("rbImageTiff", QStringLiteral("TIFF"));
    // The group keeps the three radios exclusive; it is owned by the group box and not kept in a
    // member.
    auto* imageFormats = new QButtonGroup(group);
    imageFormats->setObjectName(QStringLiteral("ImageFormat"));
    auto* layout = new QVBoxLayout(group);
    for (QRadioButton* radio : {rbImageJpeg_, rbImagePng_, rbImageTiff_}) {
        imageFormats->addButton(radio);
        layout->addWidget(radio);
    }
    return group;
}

QWidget* TMainForm::buildPreviewPanel()
{
    auto* panel = named<QFrame>("pPreview");
    panel->setFrameShape(QFrame::StyledPanel);
    auto* placeholder = new QLabel(
        QStringLiteral("Select a raw scan, camera image or calibration file to see its preview."), panel);
    placeholder->setAlignment(Qt::AlignCenter);
    placeholder->setWordWrap(true);
    // Disabled so that the hint is drawn greyed out.
    placeholder->setEnabled(false);

    mmCalFile_ = named<QPlainTextEdit>("mmCalFile");
    mmCalFile_->setReadOnly(true);
    mmCalFile_->setFont(QFont(QStringLiteral("monospace")));
    icQ4IFile_ = named<ImageView>("icQ4IFile");
    icQ4RFile_ = named<ImageView>("icQ4RFile");
    // Every view fills the panel; the one shown covers the hint behind it.
    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    for (QWidget* widget : {static_cast<QWidget*>(placeholder), static_cast<QWidget*>(mmCalFile_),
                            static_cast<QWidget*>(icQ4IFile_), static_cast<QWidget*>(icQ4RFile_)})
        layout->addWidget(widget, 0, 0);
    return panel;
}

QWidget* TMainForm::buildPreviewArea()
{
    tabPreview_ = named<QTabWidget>("tabPreview");
    pPreview_ = buildPreviewPanel();
    pStation_ = new StationPanel;
    // The ampersands give the tabs Alt+E, Alt+T and Alt+M.
    tabPreview_->addTab(pPreview_, QStringLiteral("&Entry"));
    tabPreview_->addTab(pStation_, QStringLiteral("S&tation"));
    pCampaign_ = new CampaignPanel;
    tabPreview_->addTab(pCampaign_, QStringLiteral("Ca&mpaign"));
    return tabPreview_;
}

QWidget* TMainForm::buildSupportPanel()
{
    auto* panel = named<QWidget>("pnlSupport");
    pnlSupport_ = panel;
    auto* group = named<QGroupBox>("gbSupport", QStringLiteral("SUPPORT"));
    btnColorParamsOverride_ = named<QPushButton>("btnColorParamsOverride", QStringLiteral("Pulse Width Adj Params"));
    cbWriteTempLog_ = named<QCheckBox>("cbWriteTempLog", QStringLiteral("Write Temperature Log"));
    // state_ is built before any control, so its option can set the check box's first state.
    cbWriteTempLog_->setChecked(state_.options.writeTempLog);

    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(btnColorParamsOverride_);
    groupLayout->addWidget(cbWriteTempLog_);
    groupLayout->addStretch(1);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->addWidget(group);
    // Wider than its usual 162 pixels only where the platform's fonts need the room.
    panel->setFixedWidth(qMax(kSupportPanelWidth, panel->sizeHint().width()));
    return panel;
}

QWidget* TMainForm::buildBottomBar()
{
    auto* bar = new QWidget;
    auto* lblCopyright = named<QLabel>("lblCopyright", QString::fromLatin1(kCopyrightLink));
    lblCopyright->setTextFormat(Qt::RichText);
    // Clicking the link opens it through the desktop rather than only emitting a signal.
    lblCopyright->setOpenExternalLinks(true);
    lblCopyright->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the link to the right edge.
    layout->addStretch(1);
    layout->addWidget(lblCopyright);
    return bar;
}
