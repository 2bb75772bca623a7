// Previews in the main window: files of the main list read from disk, archive entries read
// from the archive selected in the main list. At most one view shows at a time.
#include "app/ui/main_form.h"

#include "app/driver/previews.h"
#include "app/ui/image_view.h"
#include "app/ui/picture_image.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

void TMainForm::showPreview(const PreviewRequest& request)
{
    const QString path = QString::fromStdString(request.path);
    if (request.kind != PreviewKind::None)
        tabPreview_->setCurrentWidget(pPreview_);
    switch (request.kind) {
    case PreviewKind::RawScan:
        ShowQ4RPreview(path);
        break;
    case PreviewKind::CameraImage:
        ShowQ4IPreview(path);
        break;
    case PreviewKind::Calibration:
        ShowCalPreview(path);
        break;
    case PreviewKind::None:
        break;
    }
}

void TMainForm::showOnly(QWidget* view)
{
    for (QWidget* each : {static_cast<QWidget*>(icQ4RFile_), static_cast<QWidget*>(icQ4IFile_),
                          static_cast<QWidget*>(mmCalFile_)})
        each->setVisible(each == view);
}

void TMainForm::ShowQ4RPreview(const QString& path)
{
    withFileStream(path.toStdString(), [this](QLSStream* stream) { ShowQ4RPreview(stream); });
}

void TMainForm::ShowQ4IPreview(const QString& path)
{
    withFileStream(path.toStdString(), [this](QLSStream* stream) { ShowQ4IPreview(stream); });
}

void TMainForm::ShowCalPreview(const QString& path)
{
    withFileStream(path.toStdString(), [this](QLSStream* stream) { ShowCalPreview(stream); });
}

void TMainForm::ShowQ4RPreview(QLSStream* stream)
{
    ProgressState& progress = driver_.progress();
    progress.progressStart(false, "");
    QCoreApplication::processEvents();
    QLSQ4RPreviewObserver_ observer(progress);
    const QImage image = imageOf(rawScanPreview(driver_.workers(), stream, &observer));
    if (!image.isNull()) {
        icQ4RFile_->setImage(image);
        showOnly(icQ4RFile_);
    }
    progress.progressStop();
}

void TMainForm::ShowQ4IPreview(QLSStream* stream)
{
    const QImage image = imageOf(cameraImagePreview(driver_.workers(), stream));
    if (image.isNull())
        return;
    icQ4IFile_->setImage(image);
    showOnly(icQ4IFile_);
}

void TMainForm::ShowCalPreview(QLSStream* stream)
{
    const std::string text = calibrationText(stream);
    mmCalFile_->setPlainText(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    showOnly(mmCalFile_);
}

void TMainForm::lbQ4AContentsChange()
{
    ListModel& contents = lists_.contentsList();
    contents.select(lbQ4AContents_->currentRow());
    hidePreviews();
    const ListItem* entry = contents.selectedItem();
    const ListItem* archiveItem = lists_.mainList().selectedItem();
    if (!cbPreview_->isChecked() || entry == nullptr || archiveItem == nullptr)
        return;
    tabPreview_->setCurrentWidget(pPreview_);

    withArchiveEntry(archiveItem->path(), entry->entryIndex, [this, entry](QLSStream* stream) {
        switch (entry->tag) {
        case ftRawScan:
            ShowQ4RPreview(stream);
            break;
        case ftCameraImage:
            ShowQ4IPreview(stream);
            break;
        case ftCalibration:
            ShowCalPreview(stream);
            break;
        default:
            break;
        }
    });
}
