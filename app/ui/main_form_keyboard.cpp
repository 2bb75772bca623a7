// The window without a mouse: shortcuts for the list commands and the preview, Enter or a double
// click opening an entry large, and the tab order following the layout from left to right.
#include "app/ui/main_form.h"

#include "app/ui/station_panel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

void TMainForm::connectKeyboard()
{
    const auto shortcut = [this](QKeySequence keys, auto action) {
        auto* made = new QShortcut(keys, this);
        made->setContext(Qt::WindowShortcut);
        connect(made, &QShortcut::activated, this, action);
    };
    shortcut(QKeySequence::Open, [this] { btnAddFileClick(); });
    // As the button does: the checked items go, and only while there are some.
    shortcut(QKeySequence(Qt::Key_Delete), [this] {
        if (btnDelFile_->isEnabled())
            btnDelFileClick();
    });
    shortcut(QKeySequence(Qt::Key_F5), [this] { refreshPreview(); });

    connect(lbQ4AContents_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = lbQ4AContents_->row(item);
        if (row >= 0 && row < int(lists_.contentsList().items().size()))
            openLargePreview(lists_.contentsList().items()[size_t(row)], true);
    });
    connect(lbFileList_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const int row = lbFileList_->row(item);
        if (row >= 0 && row < int(lists_.mainList().items().size()))
            openLargePreview(lists_.mainList().items()[size_t(row)], false);
    });
    connect(tabPreview_, &QTabWidget::currentChanged, this, [this] {
        if (tabPreview_->currentWidget() == pStation_)
            stationMaybeChanged();
    });
    connect(pStation_, &StationPanel::showRequested, this, &TMainForm::showStation);

    // Left list and its buttons, the contents and theirs, the choices, then the preview area.
    QList<QWidget*> order = {lbFileList_, btnAddFile_, btnDelFile_, btnClearAll_, btnConvert_, btnConvertAll_,
                             lbQ4AContents_, btnConvert2_, btnConvertAll2_};
    for (QButtonGroup* group : {cloudFormats_, cloudFormatSet_})
        for (QAbstractButton* button : group->buttons())
            order.append(button);
    order.append(QList<QWidget*>{cbSeveralFormats_, cbIgnoreGPS_, cbIgnoreTilt_, cbIgnoreIncl_, rbImageJpeg_, rbImagePng_, rbImageTiff_,
                                 cbPreview_, tabPreview_});
    for (QWidget* widget : {static_cast<QWidget*>(btnAddFile_), static_cast<QWidget*>(btnDelFile_),
                            static_cast<QWidget*>(btnClearAll_)})
        widget->setFocusPolicy(Qt::StrongFocus);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}
