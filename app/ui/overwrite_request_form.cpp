// The overwrite question's window; it closes with the driver's answer numbers (2, 6, 7, 13, 14).
#include "app/ui/overwrite_request_form.h"

#include "app/driver/progress_state.h"

#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* makeQuestionMark(QWidget* parent)
{
    auto* mark = new QLabel(QStringLiteral("?"), parent);
    mark->setObjectName(QStringLiteral("Label1"));
    QFont font = mark->font();
    font.setPointSize(48);
    font.setBold(true);
    mark->setFont(font);
    mark->setStyleSheet(QStringLiteral("color: #1f5fd0;"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedWidth(64);
    auto* glow = new QGraphicsDropShadowEffect(mark);
    glow->setOffset(0, 0);
    glow->setBlurRadius(16);
    glow->setColor(QColor(0, 255, 255, 160));
    mark->setGraphicsEffect(glow);
    return mark;
}

QPushButton* makeButton(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TOverwriteRequestForm::TOverwriteRequestForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Confirm overwrite"));
    setModal(true);

    lblMessage_ = new QLabel(this);
    lblMessage_->setObjectName(QStringLiteral("lblMessage"));
    lblMessage_->setWordWrap(true);
    lblMessage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage_->setTextFormat(Qt::PlainText);

    cbApplyToAll_ = new QCheckBox(QStringLiteral("Apply the same decision to all occurrences"), this);
    cbApplyToAll_->setObjectName(QStringLiteral("cbApplyToAll"));

    QPushButton* btnYes = makeButton("btnYes", "Yes", this);
    QPushButton* btnNo = makeButton("btnNo", "No", this);
    QPushButton* btnCancel = makeButton("btnCancel", "Cancel", this);
    btnYes->setDefault(true);
    connect(btnYes, &QPushButton::clicked, this, [this] { closeWith(true); });
    connect(btnNo, &QPushButton::clicked, this, [this] { closeWith(false); });
    connect(btnCancel, &QPushButton::clicked, this, &TOverwriteRequestForm::reject);

    auto* message = new QHBoxLayout;
    message->addWidget(makeQuestionMark(this), 0, Qt::AlignTop);
    message->addWidget(lblMessage_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(message, 1);
    layout->addWidget(cbApplyToAll_);
    layout->addLayout(buttons);

    setFixedSize(404, 151);
}

void TOverwriteRequestForm::setPath(const QString& path)
{
    lblMessage_->setText(QString::fromStdString(overwriteQuestionText(path.toStdString())));
}

void TOverwriteRequestForm::reject()
{
    done(overwriteDialogResult(OverwriteButton::Cancel, cbApplyToAll_->isChecked()));
}

void TOverwriteRequestForm::closeWith(bool yes)
{
    done(overwriteDialogResult(yes ? OverwriteButton::Yes : OverwriteButton::No, cbApplyToAll_->isChecked()));
}
