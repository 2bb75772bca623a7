// What a conversion run of the window did, told once it has ended: the outputs written into the
// run's folder, the existing ones kept, and the items that failed, with a button that opens the
// folder in the desktop's file manager.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

struct ConversionSummary {
    QString folder;       // the run's output folder
    QStringList written;  // outputs under their final names, in the order they were finished
    QStringList kept;     // existing outputs the run left as they were
    QStringList failures; // "item: what failed"
    bool stopped = false; // the run was stopped before its end

    // Nothing was written, kept or failed: the run never started (no folder chosen, nothing checked).
    bool empty() const { return written.isEmpty() && kept.isEmpty() && failures.isEmpty(); }
};

// The summary's first line: how many outputs went where, and whether the run was stopped.
QString summaryHeadline(const ConversionSummary& summary);
// The failed, written and kept lists under their headings, the outputs named relative to the
// folder, long lists cut with a count of the rest.
QString summaryDetails(const ConversionSummary& summary);

class ConversionSummaryDialog : public QDialog {
    Q_OBJECT
public:
    // openFolder: shows a folder to the person (the desktop's file manager; tests record it).
    ConversionSummaryDialog(const ConversionSummary& summary, std::function<void(const QString&)> openFolder,
                            QWidget* parent = nullptr);

    // The desktop's file manager opened on folder.
    static void openInFileManager(const QString& folder);
};
