// The main window as the conversion driver's host: the progress panel, the folder browser, the
// overwrite question, and pending events let through while a conversion runs.
#include "app/ui/main_form.h"

#include "app/ui/progress_panel.h"

#include <QCoreApplication>

void TMainForm::progressStart(bool showBar, const QString& text)
{
    driver_.progress().progressStart(showBar, text.toStdString());
}

bool TMainForm::_progressStep(int value) { return driver_.progress().progressStep(value); }

bool TMainForm::_progressStep(int value, const QString& text)
{
    return driver_.progress().progressStep(value, text.toStdString());
}

void TMainForm::progressStop() { driver_.progress().progressStop(); }

void TMainForm::btnStopLongOpClick() { driver_.progress().requestStop(); }

QString TMainForm::BrowseFolder(const QString& initialFolder) { return prompts_.browseFolder(this, initialFolder); }

std::string TMainForm::ChooseFolder(const std::string& initialFolder)
{
    return BrowseFolder(QString::fromStdString(initialFolder)).toStdString();
}

int TMainForm::QueryOverwrite(const std::string& path) { return prompts_.queryOverwrite(QString::fromStdString(path)); }

void TMainForm::ShowMessage(const std::string& text) { prompts_.message(this, QString::fromStdString(text)); }

void TMainForm::ShowProgress(const ProgressPanel& panel) { pProgress_->display(panel); }

void TMainForm::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TMainForm::MainListChanged(const MainListView& view)
{
    refreshMainList();
    applyMainView(view);
}

// The run goes on past an item it cannot convert; the user hears of it once the run has ended.
void TMainForm::ItemFailed(const std::string& item, const std::string& what)
{
    runSummary_.failures.append(QString::fromStdString(item + ": " + what));
}

void TMainForm::OutputWritten(const std::string& path, bool) { runSummary_.written.append(QString::fromStdString(path)); }

void TMainForm::OutputKept(const std::string& path) { runSummary_.kept.append(QString::fromStdString(path)); }

void TMainForm::convertAndReport(const std::function<void()>& conversion)
{
    runSummary_ = ConversionSummary();
    conversion();
    runSummary_.folder = QString::fromStdString(state_.lastOutputFolder);
    runSummary_.stopped = state_.stopRequested;
    if (!runSummary_.empty())
        prompts_.summary(this, runSummary_);
    runSummary_ = ConversionSummary();
}
