// The questions the window puts to a person, each one replaceable so that tests can answer
// them without a modal dialog.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
struct ConversionSummary;

struct WindowPrompts {
    // Archives chosen in the open dialog, in the dialog's order; empty when cancelled.
    std::function<QStringList(QWidget* parent)> openFiles;
    // The folder chosen, starting in initialFolder; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& initialFolder)> browseFolder;
    // A Yes/No confirmation; true only for Yes.
    std::function<bool(QWidget* parent, const QString& text)> confirm;
    // The overwrite question: 2 cancel, 6 yes, 7 no, 13 no to all, 14 yes to all.
    std::function<int(const QString& path)> queryOverwrite;
    std::function<void(QWidget* parent, const QString& text)> message;
    // What a conversion run did, once it has ended.
    std::function<void(QWidget* parent, const ConversionSummary& summary)> summary;

    // Every prompt shown with the desktop's dialogs.
    static WindowPrompts dialogs();
};

// The modal overwrite question of TOverwriteRequestForm.
int QueryOverwrite(const QString& path);
