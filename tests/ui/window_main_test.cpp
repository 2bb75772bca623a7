// The window process's set-up: numbers written as text keep the decimal point whatever locale
// the application object took from the environment.
#include "app/ui/window_main.h"
#include "ui_test_registry.h"

#include <QTest>

#include <clocale>
#include <cstdio>
#include <string>

class WindowMainTest : public QObject {
    Q_OBJECT

private slots:
    void numbersKeepTheCLocale()
    {
        const std::string before = std::setlocale(LC_NUMERIC, nullptr);
        if (std::setlocale(LC_NUMERIC, "C.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "C.utf8") == nullptr)
            QSKIP("no second locale on this machine");
        QVERIFY(std::string(std::setlocale(LC_NUMERIC, nullptr)) != "C");

        prepareWindowProcess();
        QCOMPARE(std::string(std::setlocale(LC_NUMERIC, nullptr)), std::string("C"));
        char text[16];
        std::snprintf(text, sizeof text, "%0.6f", 0.5);
        QCOMPARE(std::string(text), std::string("0.500000"));
        std::setlocale(LC_NUMERIC, before.c_str());
    }
};

QRL_UI_TEST(WindowMainTest);

#include "window_main_test.moc"
