// Prompts that answer as a test scripts them, and remember what they were asked.
#pragma once

#include "app/ui/conversion_summary.h"
#include "app/ui/window_prompts.h"

#include <QList>

#include <QString>
#include <QStringList>

struct ScriptedPrompts {
    QStringList filesToOpen;
    QString folder;
    bool confirmAnswer = false;
    int overwriteAnswer = 7;

    int openCount = 0;
    QStringList foldersOffered;
    QStringList overwriteQuestions;
    QStringList confirmTexts;
    QStringList messages;
    QList<ConversionSummary> summaries;

    // The prompts refer to this object, which must outlive them.
    WindowPrompts prompts()
    {
        WindowPrompts p;
        p.openFiles = [this](QWidget*) {
            ++openCount;
            return filesToOpen;
        };
        p.browseFolder = [this](QWidget*, const QString& initialFolder) {
            foldersOffered.append(initialFolder);
            return folder;
        };
        p.confirm = [this](QWidget*, const QString& text) {
            confirmTexts.append(text);
            return confirmAnswer;
        };
        p.queryOverwrite = [this](const QString& path) {
            overwriteQuestions.append(path);
            return overwriteAnswer;
        };
        p.message = [this](QWidget*, const QString& text) { messages.append(text); };
        p.summary = [this](QWidget*, const ConversionSummary& summary) { summaries.append(summary); };
        return p;
    }
};
