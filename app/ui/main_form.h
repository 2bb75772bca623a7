// The converter's main window: the file list and archive contents on the left, the output
// formats, options and previews on the right. A thin view over the driver's lists, options and
// conversion loop; it is the driver's host, answering with dialogs and the progress panel.
#pragma once

#include "app/driver/conversion_driver.h"
#include "app/driver/converter_host.h"
#include "app/driver/converter_state.h"
#include "app/driver/list_model.h"
#include "app/driver/value_overrides.h"
#include "app/ui/conversion_summary.h"
#include "app/ui/window_prompts.h"

#include <QStringList>
#include <QThreadPool>
#include <QWidget>

#include <Eigen/Core>

#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class CampaignPanel;
struct CampaignRegistrationRequest;
struct CampaignRegistrationRun;
class ImageView;
class QLSStream;
class SplitterBar;
class StationPanel;
class TProgressPanel;

class TMainForm : public QWidget, public ConverterHost {
    Q_OBJECT
public:
    static constexpr int kStartWidth = 1090;
    static constexpr int kStartHeight = 681;
    static constexpr int kMinimumWidth = 760;
    static constexpr int kMinimumHeight = 580;

    // overrides: where the per-scanner override files are looked for (tests give their own folder).
    explicit TMainForm(WindowPrompts prompts = WindowPrompts::dialogs(), ValueOverrides overrides = ValueOverrides(),
                       QWidget* parent = nullptr);
    ~TMainForm() override;

    // The progress panel; nested starts are counted and the outermost stop closes it.
    void progressStart(bool showBar, const QString& text);
    bool _progressStep(int value);
    bool _progressStep(int value, const QString& text);
    void progressStop();

    // Files chosen or given from outside, as the add button adds them: the last one selected.
    void addFiles(const QStringList& paths);
    // The Campaign tab's Register into that folder without asking for one.
    void registerCampaignInto(const std::string& folder);
    QString BrowseFolder(const QString& initialFolder);

    // Previews of files on disk; a file that cannot be opened shows nothing.
    void ShowQ4RPreview(const QString& path);
    void ShowQ4IPreview(const QString& path);
    void ShowCalPreview(const QString& path);

    ConverterState& state() { return state_; }
    FileLists& lists() { return lists_; }

    // ConverterHost: what the conversion loop needs from a person.
    std::string ChooseFolder(const std::string& initialFolder) override;
    int QueryOverwrite(const std::string& path) override;
    void ShowMessage(const std::string& text) override;
    void ShowProgress(const ProgressPanel& panel) override;
    void ProcessPendingEvents() override;
    void MainListChanged(const MainListView& view) override;
    void ItemFailed(const std::string& item, const std::string& what) override;
    void OutputWritten(const std::string& path, bool pointCloud) override;
    void OutputKept(const std::string& path) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Construction, one area of the window each.
    QWidget* buildLeftPanel();
    QWidget* buildFileListArea();
    QWidget* buildContentsPanel();
    QWidget* buildRightSide();
    QGroupBox* buildCloudFormatGroup();
    QGroupBox* buildOptionsGroup();
    QGroupBox* buildImageFormatGroup();
    QWidget* buildPreviewArea();
    QWidget* buildPreviewPanel();
    QWidget* buildSupportPanel();
    QWidget* buildBottomBar();
    void connectHandlers();
    // Ctrl+O, Delete, F5 and the tab order along the layout.
    void connectKeyboard();
    void formCreate();

    // The lists shown as their models hold them.
    void refreshMainList();
    void refreshContentsList();
    void applyMainView(const MainListView& view);
    void applyOptions();
    void hidePreviews();
    // Builds the asked-for preview of a file on disk; nothing for PreviewKind::None.
    void showPreview(const PreviewRequest& request);
    void ShowQ4RPreview(QLSStream* stream);
    void ShowQ4IPreview(QLSStream* stream);
    void ShowCalPreview(QLSStream* stream);
    // Makes view the one visible preview.
    void showOnly(QWidget* view);
    // The preview shown again from its file: the station, the contents entry or the main item.
    void refreshPreview();
    // A picture or raw scan of either list in a window of its own, at full size.
    void openLargePreview(const ListItem& item, bool inArchive);

    // The station tab: the view of the archive selected in the main list.
    QString selectedArchivePath() const;
    void showStation();
    // After the main list's selection changed: the old view goes, and the new one is built when
    // the station tab is showing.
    void stationMaybeChanged();
    // The Campaign tab's Register button: the main list's archives registered into a folder asked for.
    void registerCampaign();
    // Its Register again button: the same from where the stations stand on the plan, a refused one
    // placed by hand among them, into the same folder with the same reference station.
    void registerCampaignAgain();
    // into: the output folder, asked for when empty.
    void registerStations(const std::string& into, const std::string& reference = {},
                          const std::vector<std::pair<std::string, Eigen::Matrix4d>>& startingPoses = {});
    // The driver's registration run on a thread beside the window's, with progress and stop.
    CampaignRegistrationRun runRegistrationBeside(const CampaignRegistrationRequest& request);
    // Small pictures of the contents list's camera images, developed in the background.
    void startThumbnails();

    // Events of the lists, their buttons and the options.
    void lbFileListChange();
    void lbFileListChangeCheck();
    void lbQ4AContentsChangeCheck();
    void lbQ4AContentsChange();
    bool lbFileListDragDrop(QEvent* event);
    void btnAddFileClick();
    void btnDelFileClick();
    void btnClearAllClick();
    void cloudFormatChange(CloudFormat format);
    // A check box of the several-formats page changed: the checked formats are the choice, and
    // the last one cannot be unchecked.
    void cloudFormatSetChange(QAbstractButton* changed);
    // Back to one format: the leading one of the set stays chosen.
    void severalFormatsChange(bool several);
    void cbPreviewChange();
    void btnStopLongOpClick();
    // Runs a conversion, then tells what it wrote, kept and could not convert.
    void convertAndReport(const std::function<void()>& conversion);
    // Opens the pulse-width override editor for the selected archive's scanner.
    void btnColorParamsOverrideClick();
    void toggleTools();

    WindowPrompts prompts_;
    ValueOverrides overrides_;
    ConverterState state_;
    FileLists lists_;
    ConversionDriver driver_;
    ConversionSummary runSummary_;  // of the conversion running

    QWidget* pLeft_ = nullptr;
    QListWidget* lbFileList_ = nullptr;
    QToolButton* btnAddFile_ = nullptr;
    QToolButton* btnDelFile_ = nullptr;
    QToolButton* btnClearAll_ = nullptr;
    QPushButton* btnConvert_ = nullptr;
    QPushButton* btnConvertAll_ = nullptr;
    QWidget* pQ4AContents_ = nullptr;
    QListWidget* lbQ4AContents_ = nullptr;
    QPushButton* btnConvert2_ = nullptr;
    QPushButton* btnConvertAll2_ = nullptr;
    SplitterBar* splitListBoxes_ = nullptr;
    SplitterBar* splitLeft_ = nullptr;
    QButtonGroup* cloudFormats_ = nullptr;     // the radio buttons: one format
    QButtonGroup* cloudFormatSet_ = nullptr;   // the check boxes: several formats
    QStackedWidget* cloudFormatPages_ = nullptr;
    QCheckBox* cbSeveralFormats_ = nullptr;
    QCheckBox* cbIgnoreGPS_ = nullptr;
    QCheckBox* cbIgnoreTilt_ = nullptr;
    QCheckBox* cbIgnoreIncl_ = nullptr;
    QRadioButton* rbImageJpeg_ = nullptr;
    QRadioButton* rbImagePng_ = nullptr;
    QRadioButton* rbImageTiff_ = nullptr;
    QCheckBox* cbPreview_ = nullptr;
    QWidget* pTools_ = nullptr;
    QTabWidget* tabPreview_ = nullptr;
    QWidget* pPreview_ = nullptr;
    StationPanel* pStation_ = nullptr;
    CampaignPanel* pCampaign_ = nullptr;
    QString stationShown_;  // the archive the station tab shows, empty for none
    QThreadPool thumbnails_;
    int thumbnailGeneration_ = 0;
    QPlainTextEdit* mmCalFile_ = nullptr;
    ImageView* icQ4IFile_ = nullptr;
    ImageView* icQ4RFile_ = nullptr;
    QWidget* pnlSupport_ = nullptr;
    QPushButton* btnColorParamsOverride_ = nullptr;
    QCheckBox* cbWriteTempLog_ = nullptr;
    TProgressPanel* pProgress_ = nullptr;
};
