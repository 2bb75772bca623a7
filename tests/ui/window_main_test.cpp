// The window process's set-up: numbers written as text keep the decimal point whatever locale
// the application object took from the environment.
#include "app/ui/window_main.h"
#include "ui_test_registry.h"

#include <QTest>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string printedHalf()
{
    char text[16];
    std::snprintf(text, sizeof text, "%0.1f", 0.5);
    return text;
}

} // namespace

class WindowMainTest : public QObject {
    Q_OBJECT

private slots:
    // A desktop set to German: the application object's setlocale(LC_ALL, "") would give commas.
    void numbersKeepTheDecimalPointUnderADecimalCommaLocale()
    {
        const std::string before = std::setlocale(LC_ALL, nullptr);
        const char* const previousEnvironment = std::getenv("LC_ALL");
        const std::string previous = previousEnvironment != nullptr ? previousEnvironment : "";
        qputenv("LC_ALL", "de_DE.UTF-8");
        const bool german = std::setlocale(LC_ALL, "") != nullptr;
        if (german)
            QCOMPARE(printedHalf(), std::string("0,5"));

        prepareWindowProcess();
        const std::string numeric = std::setlocale(LC_NUMERIC, nullptr);
        const std::string printed = printedHalf();

        if (previousEnvironment != nullptr)
            qputenv("LC_ALL", previous.c_str());
        else
            qunsetenv("LC_ALL");
        std::setlocale(LC_ALL, before.c_str());
        if (!german)
            QSKIP("de_DE.UTF-8 is not installed on this machine");
        QCOMPARE(numeric, std::string("C"));
        QCOMPARE(printed, std::string("0.5"));
    }
};

QRL_UI_TEST(WindowMainTest);

#include "window_main_test.moc"
