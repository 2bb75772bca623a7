// The support window that edits a scanner's pulse-width function override: the order, five
// coefficients and whether conversions use them. It shows and forwards to the driver's editor.
#pragma once

#include "app/driver/override_editor.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class TEqualizParamsOverride : public QDialog {
    Q_OBJECT
public:
    // Reads the scanner's settings file at once; messages go to showMessage.
    TEqualizParamsOverride(const ValueOverrides& overrides, const OverrideEditorTarget& target,
                           PulseWidthOverrideEditor::MessageSink showMessage, QWidget* parent = nullptr);

    const PulseWidthOverrideEditor& editor() const { return editor_; }

private:
    void showValues();
    void enableCommands();
    void btnOkClick();

    PulseWidthOverrideEditor editor_;
    QComboBox* pbFnType_;
    std::array<QLabel*, kRawPulseWidthCoefficientCount> labels_{};
    std::array<QLineEdit*, kRawPulseWidthCoefficientCount> edits_{};
    QCheckBox* cbUseOverrides_;
};
