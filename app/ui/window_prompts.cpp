// The window's questions answered through the desktop's dialogs.
#include "app/ui/window_prompts.h"

#include "app/ui/conversion_summary.h"
#include "app/ui/overwrite_request_form.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

QStringList chooseArchives(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Open Q4A files"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilter(QStringLiteral("Q4A archive files (*.Q4A)"));
    // The desktop's own dialog may match the pattern by case; ours is told not to.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString chooseFolder(QWidget* parent, const QString& initialFolder)
{
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Browse for folder..."), initialFolder,
                                             QFileDialog::ShowDirsOnly);
}

bool askYesNo(QWidget* parent, const QString& text)
{
    return QMessageBox::question(parent, QStringLiteral("Confirm"), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void showMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, QStringLiteral("Q410 File Manager"), text);
}

void showSummary(QWidget* parent, const ConversionSummary& summary)
{
    ConversionSummaryDialog dialog(summary, ConversionSummaryDialog::openInFileManager, parent);
    dialog.exec();
}

} // namespace

WindowPrompts WindowPrompts::dialogs()
{
    return WindowPrompts{chooseArchives, chooseFolder, askYesNo, QueryOverwrite, showMessage, showSummary};
}

int QueryOverwrite(const QString& path)
{
    TOverwriteRequestForm form;
    form.setPath(path);
    return form.exec();
}
