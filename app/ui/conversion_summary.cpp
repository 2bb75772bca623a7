// The end-of-run summary and its dialog.
#include "app/ui/conversion_summary.h"

#include "app/ui/named_widget.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Each section lists at most this many entries; with 250 failures, 200 are listed and a last line
// reads "... and 50 more".
constexpr qsizetype kListedLines = 200;

// The singular is used only for exactly one, so zero reads "0 files" and one reads "1 file".
QString countOf(qsizetype count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

void appendSection(QStringList& lines, const QString& title, const QStringList& entries)
{
    // An empty list adds nothing, not even its heading.
    if (entries.isEmpty())
        return;
    // A blank line separates a section from the one before it, but never starts the text.
    if (!lines.isEmpty())
        lines.append(QString());
    lines.append(title);
    for (const QString& entry : entries.mid(0, kListedLines))
        lines.append(QStringLiteral("  ") + entry);
    if (entries.size() > kListedLines)
        lines.append(QStringLiteral("  ... and %1 more").arg(entries.size() - kListedLines));
}

QStringList relativeTo(const QString& folder, const QStringList& paths)
{
    const QDir dir(folder);
    QStringList names;
    for (const QString& path : paths) {
        const QString relative = dir.relativeFilePath(path);
        // Paths outside the folder, whose relative form climbs with "..", stay as given; with
        // folder /out, /out/a/b.las becomes a/b.las while /other/c.las is kept whole.
        names.append(relative.startsWith(QStringLiteral("..")) ? path : relative);
    }
    return names;
}

} // namespace

QString summaryHeadline(const ConversionSummary& summary)
{
    // E.g. stopped with 3 written and 1 kept gives "Stopped. 3 files written to" the folder, then
    // ", 1 existing file kept."; the kept and failure parts appear only when their lists are not
    // empty.
    QString line = summary.stopped ? QStringLiteral("Stopped. ") : QString();
    line += countOf(summary.written.size(), "file", "files") + QStringLiteral(" written to ") +
            QDir::toNativeSeparators(summary.folder);
    if (!summary.kept.isEmpty())
        line += QStringLiteral(", ") + countOf(summary.kept.size(), "existing file", "existing files") +
                QStringLiteral(" kept");
    if (!summary.failures.isEmpty())
        line += QStringLiteral(", ") + countOf(summary.failures.size(), "item", "items") +
                QStringLiteral(" could not be converted");
    return line + QLatin1Char('.');
}

QString summaryDetails(const ConversionSummary& summary)
{
    QStringList lines;
    // Failures come first, ahead of the written and kept outputs, and their entries are shown as
    // given rather than made relative.
    appendSection(lines, QStringLiteral("Could not be converted:"), summary.failures);
    appendSection(lines, QStringLiteral("Written:"), relativeTo(summary.folder, summary.written));
    appendSection(lines, QStringLiteral("Kept as they were:"), relativeTo(summary.folder, summary.kept));
    return lines.join(QLatin1Char('\n'));
}

ConversionSummaryDialog::ConversionSummaryDialog(const ConversionSummary& summary,
                                                 std::function<void(const QString&)> openFolder, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConversionSummary"));
    setWindowTitle(summary.failures.isEmpty() ? QStringLiteral("Conversion done")
                                              : QStringLiteral("Conversion done, with failures"));
    auto* headline = named<QLabel>("lblSummary", summaryHeadline(summary));
    headline->setWordWrap(true);
    auto* details = named<QPlainTextEdit>("mmSummary");
    details->setReadOnly(true);
    details->setLineWrapMode(QPlainTextEdit::NoWrap);
    details->setPlainText(summaryDetails(summary));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    auto* open = named<QPushButton>("btnOpenFolder", QStringLiteral("&Open folder"));
    buttons->addButton(open, QDialogButtonBox::ActionRole);
    // With no folder there is nothing to open, so the button stays disabled.
    open->setEnabled(!summary.folder.isEmpty());
    // The lambda holds its own copies of the folder and the callback, so a later click does not
    // depend on summary still existing.
    connect(open, &QPushButton::clicked, this, [folder = summary.folder, openFolder = std::move(openFolder)] {
        openFolder(folder);
    });
    // Close is a reject-role button, so it closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headline);
    layout->addWidget(details, 1);
    layout->addWidget(buttons);
    resize(620, 360);
}

void ConversionSummaryDialog::openInFileManager(const QString& folder)
{
    // The folder is handed over as a local file URL, and whether it opened is not checked.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
