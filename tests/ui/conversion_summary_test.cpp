// The end-of-run summary: its headline for runs that wrote, kept, failed or were stopped, long
// lists cut, outputs outside the folder named in full, and the button that opens the folder.
#include "app/ui/conversion_summary.h"
#include "ui_test_registry.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

class ConversionSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void headline_data()
    {
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("kept");
        QTest::addColumn<int>("failed");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one written") << 1 << 0 << 0 << false << "1 file written to /out.";
        QTest::newRow("some kept") << 3 << 2 << 0 << false << "3 files written to /out, 2 existing files kept.";
        QTest::newRow("one failed")
            << 2 << 0 << 1 << false << "2 files written to /out, 1 item could not be converted.";
        QTest::newRow("stopped, nothing written")
            << 0 << 1 << 2 << true << "Stopped. 0 files written to /out, 1 existing file kept, 2 items could not be converted.";
    }

    void headline()
    {
        QFETCH(int, written);
        QFETCH(int, kept);
        QFETCH(int, failed);
        QFETCH(bool, stopped);
        QFETCH(QString, expected);
        ConversionSummary summary;
        summary.folder = QStringLiteral("/out");
        for (int i = 0; i < written; ++i)
            summary.written.append(QStringLiteral("/out/w%1").arg(i));
        for (int i = 0; i < kept; ++i)
            summary.kept.append(QStringLiteral("/out/k%1").arg(i));
        for (int i = 0; i < failed; ++i)
            summary.failures.append(QStringLiteral("item%1: what").arg(i));
        summary.stopped = stopped;
        QCOMPARE(summaryHeadline(summary), expected);
    }

    void detailsNameOutputsByTheFolderAndCutLongLists()
    {
        ConversionSummary summary;
        summary.folder = QStringLiteral("/out");
        summary.written = {QStringLiteral("/out/a.las"), QStringLiteral("/out/sub/b.ptx"), QStringLiteral("/elsewhere/c.txt")};
        for (int i = 0; i < 203; ++i)
            summary.kept.append(QStringLiteral("/out/k%1.jpeg").arg(i));
        const QStringList lines = summaryDetails(summary).split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 4), (QStringList{"Written:", "  a.las", "  sub/b.ptx", "  /elsewhere/c.txt"}));
        QCOMPARE(lines.mid(4, 3), (QStringList{"", "Kept as they were:", "  k0.jpeg"}));
        QCOMPARE(lines.size(), 4 + 2 + 200 + 1);
        QCOMPARE(lines.last(), QStringLiteral("  ... and 3 more"));
    }

    void openFolderButtonOpensTheRunsFolder()
    {
        ConversionSummary summary;
        summary.folder = QStringLiteral("/data/out");
        summary.written = {QStringLiteral("/data/out/Station001.las")};
        summary.failures = {QStringLiteral("room.q4a: Station001.q4r: the scan is damaged")};
        QStringList opened;
        ConversionSummaryDialog dialog(summary, [&opened](const QString& folder) { opened.append(folder); });
        QVERIFY(dialog.windowTitle().contains(QStringLiteral("failures")));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lblSummary"))->text(), summaryHeadline(summary));
        QVERIFY(dialog.findChild<QPlainTextEdit*>(QStringLiteral("mmSummary"))
                    ->toPlainText()
                    .contains(QStringLiteral("the scan is damaged")));
        dialog.findChild<QPushButton*>(QStringLiteral("btnOpenFolder"))->click();
        QCOMPARE(opened, QStringList{summary.folder});
    }
};

QRL_UI_TEST(ConversionSummaryTest);

#include "conversion_summary_test.moc"
