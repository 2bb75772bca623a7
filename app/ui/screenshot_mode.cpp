// Loads the named files into the shown window, selects the entry, then grabs and saves the
// window and ends the application.
#include "app/ui/screenshot_mode.h"

#include "app/ui/main_form.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPixmap>
#include <QTimer>

#include <cstdio>

namespace {

// Long enough for the window manager to map the window and the previews to be drawn.
constexpr int kSettleMs = 800;

void selectEntry(TMainForm& form, const QString& name)
{
    auto* contents = form.findChild<QListWidget*>(QStringLiteral("lbQ4AContents"));
    if (contents == nullptr || name.isEmpty())
        return;
    const QList<QListWidgetItem*> found = contents->findItems(name, Qt::MatchFixedString);
    if (!found.isEmpty())
        contents->setCurrentItem(found.first());
}

} // namespace

void scheduleScreenshotFromEnvironment(TMainForm& form)
{
    const QString target = qEnvironmentVariable("QRL_SCREENSHOT");
    if (target.isEmpty())
        return;
    const QStringList files = qEnvironmentVariable("QRL_SCREENSHOT_FILES").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    const QString entry = qEnvironmentVariable("QRL_SCREENSHOT_ENTRY");

    QTimer::singleShot(0, &form, [&form, files, entry] {
        form.addFiles(files);
        selectEntry(form, entry);
    });
    QTimer::singleShot(kSettleMs, &form, [&form, target] {
        if (!form.grab().save(target, "PNG")) {
            std::fprintf(stderr, "QrlManager: could not write the screenshot %s\n", qPrintable(target));
            QApplication::exit(1);
            return;
        }
        QApplication::quit();
    });
}
