// The question asked before an existing output file is replaced, with the choice to give the
// same answer to every later occurrence of the run.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

class TOverwriteRequestForm : public QDialog {
    Q_OBJECT
public:
    explicit TOverwriteRequestForm(QWidget* parent = nullptr);

    // Asks about path: the path in double quotes, "already exists.", then "Overwrite?".
    void setPath(const QString& path);

public slots:
    // Esc and the Cancel button close with 2 whatever the check box says.
    void reject() override;

private:
    void closeWith(bool yes);

    QLabel* lblMessage_;
    QCheckBox* cbApplyToAll_;
};
