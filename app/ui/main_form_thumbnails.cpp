// Thumbnails of the station's camera pictures in the contents list, developed on worker threads,
// and an entry's preview opened large on a double click or Enter.
#include "app/ui/main_form.h"

#include "app/driver/file_types.h"
#include "app/driver/previews.h"
#include "app/ui/image_view.h"
#include "app/ui/picture_image.h"

#include <QDialog>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr QSize kThumbnailSize(48, 36);

} // namespace

void TMainForm::startThumbnails()
{
    // Pictures of an earlier archive still developing are dropped when they arrive.
    const int generation = ++thumbnailGeneration_;
    thumbnails_.clear();
    const ListItem* archive = lists_.mainList().selectedItem();
    if (archive == nullptr || archive->tag != ftArchive)
        return;
    const std::string archivePath = archive->path();
    const std::vector<ListItem>& items = lists_.contentsList().items();
    for (int row = 0; row < int(items.size()); ++row) {
        if (items[size_t(row)].tag != ftCameraImage)
            continue;
        const int entry = items[size_t(row)].entryIndex;
        thumbnails_.start([this, generation, archivePath, entry, row] {
            // Each thumbnail is small and has a thread of the pool to itself: it takes no helpers.
            platform::Workers callerOnly(1);
            PreviewPicture picture;
            withArchiveEntry(archivePath, entry,
                             [&](QLSStream* stream) { picture = cameraImagePreview(callerOnly, stream, ipBinning8); });
            const QImage image = imageOf(picture).scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QMetaObject::invokeMethod(this, [this, generation, row, image] {
                if (generation != thumbnailGeneration_ || image.isNull())
                    return;
                if (QListWidgetItem* item = lbQ4AContents_->item(row))
                    item->setIcon(QIcon(QPixmap::fromImage(image)));
            }, Qt::QueuedConnection);
        });
    }
}

void TMainForm::openLargePreview(const ListItem& item, bool inArchive)
{
    const ListItem* archive = lists_.mainList().selectedItem();
    QImage image;
    const auto build = [&](QLSStream* stream) {
        if (item.tag == ftCameraImage) {
            image = imageOf(cameraImagePreview(driver_.workers(), stream, 0));
        } else if (item.tag == ftRawScan) {
            ProgressState& progress = driver_.progress();
            progress.progressStart(false, "");
            QLSQ4RPreviewObserver_ observer(progress);
            image = imageOf(rawScanPreview(driver_.workers(), stream, &observer));
            progress.progressStop();
        }
    };
    if (item.tag != ftCameraImage && item.tag != ftRawScan)
        return;
    if (inArchive && archive != nullptr)
        withArchiveEntry(archive->path(), item.entryIndex, build);
    else if (!inArchive)
        withFileStream(item.path(), build);
    if (image.isNull())
        return;

    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("dlgLargePreview"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(item.text));
    auto* view = new ImageView(dialog);
    view->setObjectName(QStringLiteral("icLargePreview"));
    view->setImage(image);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1280, 800);
    QSize size = image.size();
    size.scale(screen.size() * 0.85, Qt::KeepAspectRatio);
    dialog->resize(size);
    dialog->show();
}
