// The window of the Campaign tab's tests: the archives added to its list through the add button,
// its folder prompt answering the folder given.
#pragma once

#include "app/ui/campaign_panel.h"
#include "app/ui/main_form.h"
#include "scripted_prompts.h"

#include <QAbstractButton>

struct CampaignWindow {
    ScriptedPrompts answers;
    TMainForm form{answers.prompts()};
    CampaignPanel* panel = form.findChild<CampaignPanel*>(QStringLiteral("pCampaign"));

    CampaignWindow(const QStringList& archives, const QString& folder)
    {
        answers.filesToOpen = archives;
        answers.folder = folder;
        click("btnAddFile");
    }
    QAbstractButton* button(const char* name) const
    {
        return form.findChild<QAbstractButton*>(QString::fromLatin1(name));
    }
    void click(const char* name) const { button(name)->click(); }
};
