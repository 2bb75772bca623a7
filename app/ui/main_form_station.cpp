// The station tab of the preview area: the station view of the archive selected in the main
// list, built by the driver when the tab is shown or F5 asks for it.
#include "app/ui/main_form.h"

#include "app/driver/file_types.h"
#include "app/driver/station_view.h"
#include "app/ui/progress_panel.h"
#include "app/ui/station_panel.h"

#include <QCheckBox>
#include <QListWidget>
#include <QTabWidget>
#include <QTimer>

QString TMainForm::selectedArchivePath() const
{
    const ListItem* item = lists_.mainList().selectedItem();
    if (item == nullptr || item->tag != ftArchive)
        return {};
    return QString::fromStdString(item->path());
}

void TMainForm::showStation()
{
    const QString archive = selectedArchivePath();
    pStation_->clear();
    stationShown_ = archive;
    if (archive.isEmpty())
        return;
    StationView view;
    buildStationView(driver_.workers(), archive.toStdString(), driver_.progress(), driver_.nuboAlloc(), view);
    pStation_->setView(view);
}

void TMainForm::stationMaybeChanged()
{
    if (selectedArchivePath() == stationShown_)
        return;
    pStation_->clear();
    stationShown_.clear();
    // Built once the events of this change have run, and never inside another long operation.
    if (tabPreview_->currentWidget() == pStation_ && cbPreview_->isChecked())
        QTimer::singleShot(0, this, [this] {
            if (pProgress_->isHidden() && tabPreview_->currentWidget() == pStation_ &&
                selectedArchivePath() != stationShown_)
                showStation();
        });
}

void TMainForm::refreshPreview()
{
    if (tabPreview_->currentWidget() == pStation_)
        showStation();
    else if (lbQ4AContents_->currentRow() >= 0)
        lbQ4AContentsChange();
    else
        applyMainView(lists_.mainSelectionChanged(cbPreview_->isChecked()));
}
