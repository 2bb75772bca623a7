// The override editor's window: controls named as the support staff's instructions name them,
// values kept in the driver's editor between the window's events.
#include "app/ui/equaliz_params_override.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Reads the editor's std::string as UTF-8.
QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

// The title bar asks only for a title and a minimize button, with no close button requested; the
// editor is built from the overrides and target before any widget exists.
TEqualizParamsOverride::TEqualizParamsOverride(const ValueOverrides& overrides, const OverrideEditorTarget& target,
                                               PulseWidthOverrideEditor::MessageSink showMessage, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint),
      editor_(overrides, target, std::move(showMessage))
{
    setObjectName(QStringLiteral("TEqualizParamsOverride"));
    setWindowTitle(QString::fromLatin1(PulseWidthOverrideEditor::caption));
    setModal(true);

    auto* serialInfo = new QLabel(text(editor_.serialInfoText()), this);
    serialInfo->setObjectName(QStringLiteral("lblLSSerialInfo"));
    QFont bold = serialInfo->font();
    bold.setBold(true);
    serialInfo->setFont(bold);

    auto* fnTypeLabel = new QLabel(QStringLiteral("Polynomial order"), this);
    fnTypeLabel->setObjectName(QStringLiteral("lblFnType"));
    pbFnType_ = new QComboBox(this);
    pbFnType_->setObjectName(QStringLiteral("pbFnType"));
    for (const char* name : PulseWidthOverrideEditor::orderNames)
        pbFnType_->addItem(QString::fromLatin1(name));

    auto* paramsLabel = new QLabel(QStringLiteral("Edit/Enter polynomial parameters (overrides)"), this);
    paramsLabel->setObjectName(QStringLiteral("lblParams"));

    auto* coefficients = new QGridLayout;
    // One letter per coefficient row names its label and edit, lblA and edA onward.
    const char* const letters = "ABCDE";
    for (size_t i = 0; i < edits_.size(); ++i) {
        labels_[i] = new QLabel(QString::fromLatin1(PulseWidthOverrideEditor::coefficientLabels[i]), this);
        labels_[i]->setObjectName(QStringLiteral("lbl") + QLatin1Char(letters[i]));
        edits_[i] = new QLineEdit(this);
        edits_[i]->setObjectName(QStringLiteral("ed") + QLatin1Char(letters[i]));
        // The buddy lets a mnemonic on the label move focus to its edit.
        labels_[i]->setBuddy(edits_[i]);
        coefficients->addWidget(labels_[i], static_cast<int>(i), 0);
        coefficients->addWidget(edits_[i], static_cast<int>(i), 1);
    }

    cbUseOverrides_ =
        new QCheckBox(QStringLiteral("Use given parameters (otherwise use the values read from the Q4A)"), this);
    cbUseOverrides_->setObjectName(QStringLiteral("cbUseOverrides"));

    auto* fromArchive = new QPushButton(QStringLiteral("Get values from Q4A"), this);
    fromArchive->setObjectName(QStringLiteral("btnGetValsFromQ4A"));
    // Only Ok is the default, so Enter in a coefficient edit presses Ok rather than the archive or
    // Cancel buttons.
    fromArchive->setAutoDefault(false);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);

    auto* order = new QHBoxLayout;
    order->addWidget(fnTypeLabel);
    order->addWidget(pbFnType_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(fromArchive);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(serialInfo);
    layout->addLayout(order);
    layout->addWidget(paramsLabel);
    layout->addLayout(coefficients);
    layout->addWidget(cbUseOverrides_);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(538, 350);

    // Only the order is passed on as it changes, so the enabled coefficients follow it at once;
    // the edits and the check box reach the editor only on Ok.
    connect(pbFnType_, &QComboBox::currentIndexChanged, this, [this](int index) {
        editor_.setOrderIndex(index);
        enableCommands();
    });
    // The editor reloads from the archive, then every control is rewritten from it, so unsaved
    // typing in the edits is replaced.
    connect(fromArchive, &QPushButton::clicked, this, [this] {
        editor_.GetValsFromQ4A();
        showValues();
    });
    connect(ok, &QPushButton::clicked, this, &TEqualizParamsOverride::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &TEqualizParamsOverride::reject);

    // The editor is readied before showValues fills the controls from it.
    editor_.FormShow();
    showValues();
}

void TEqualizParamsOverride::showValues()
{
    {
        // Blocking the combo box keeps setCurrentIndex from firing the order handler, which would
        // push the same index back into the editor.
        const QSignalBlocker blocker(pbFnType_);
        pbFnType_->setCurrentIndex(editor_.orderIndex());
    }
    for (size_t i = 0; i < edits_.size(); ++i)
        edits_[i]->setText(text(editor_.coefficientText(static_cast<int>(i))));
    cbUseOverrides_->setChecked(editor_.useOverrides());
    // The enabled state is reapplied, since the order may have changed.
    enableCommands();
}

void TEqualizParamsOverride::enableCommands()
{
    for (size_t i = 0; i < edits_.size(); ++i) {
        // The editor decides, per coefficient, whether its row can be edited.
        const bool enabled = editor_.coefficientEnabled(static_cast<int>(i));
        labels_[i]->setEnabled(enabled);
        edits_[i]->setEnabled(enabled);
    }
}

void TEqualizParamsOverride::btnOkClick()
{
    // Every control is copied into the editor before Ok, since the edits and the check box are not
    // forwarded while typing; the order is sent again too.
    editor_.setOrderIndex(pbFnType_->currentIndex());
    for (size_t i = 0; i < edits_.size(); ++i)
        editor_.setCoefficientText(static_cast<int>(i), edits_[i]->text().toStdString());
    editor_.setUseOverrides(cbUseOverrides_->isChecked());
    editor_.Ok();
    // accept follows Ok unconditionally, so this button always closes the dialog as accepted.
    accept();
}
