// The pulse-width parameter editor without its window: what it shows, which edits are enabled,
// reading and saving the scanner's ValueOverrides.ini, and every message it gives. The window
// shows these values and forwards its buttons; the support button's checks come first.
#pragma once

#include "app/driver/list_model.h"
#include "app/driver/value_overrides.h"
#include "platform/ini_file.h"
#include "raw/raw_layout.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

// The raw scan whose scanner the editor is opened for.
struct OverrideEditorTarget {
    __QLSRawFileDescriptor descriptor{};
    __QLSRawFileInstrument instrument{};
};

// The support button: the selected archive's first raw scan with a serial (else its last raw
// scan). Empty text on success, else the message to show, and then the editor is not opened.
std::string findOverrideEditorTarget(const FileLists& lists, OverrideEditorTarget& target);

class PulseWidthOverrideEditor {
public:
    using MessageSink = std::function<void(const std::string&)>;

    static constexpr const char* caption = "Edit pulse width adjusting function's parameters";
    static constexpr std::array<const char*, 4> orderNames{"NONE", "LINEAR", "QUADRATIC", "CUBIC"};
    static constexpr std::array<const char*, kRawPulseWidthCoefficientCount> coefficientLabels{
        "A (X^n)", "B (X^(n-1))", "C (X^(n-2))", "D (X^(n-3))", "E (X^(n-4))"};

    PulseWidthOverrideEditor(const ValueOverrides& overrides, const OverrideEditorTarget& target,
                             MessageSink showMessage);

    const std::string& serial() const { return serial_; }
    // "Editing parameters for LS with serial <serial>".
    std::string serialInfoText() const;

    // Shows what the file holds, or the empty starting values without one.
    void FormShow();
    // The order list's index, -1 for no entry (an order of 4 from a hand-edited file).
    int orderIndex() const { return orderIndex_; }
    void setOrderIndex(int index);
    const std::string& coefficientText(int i) const { return coefficientTexts_.at(static_cast<size_t>(i)); }
    void setCoefficientText(int i, std::string text) { coefficientTexts_.at(static_cast<size_t>(i)) = std::move(text); }
    // Label and edit box of coefficient i (0 for A) follow the order.
    bool coefficientEnabled(int i) const;
    bool useOverrides() const { return useOverrides_; }
    void setUseOverrides(bool use) { useOverrides_ = use; }

    // Shows the raw scan's own function; nothing is saved.
    void GetValsFromQ4A();
    // Saves the values (when the file can be had); the window then closes with the OK result.
    void Ok();

    // Selects the order and fills the edit boxes from five coefficients.
    void ShowTheseValues(int order, const double* coefficients);

private:
    // The scanner's settings file, making its folder when needed; none after a message.
    std::optional<platform::IniFile> GetIniFile() const;

    ValueOverrides overrides_;
    OverrideEditorTarget target_;
    MessageSink showMessage_;
    std::string serial_;
    int orderIndex_ = 0;
    std::array<std::string, kRawPulseWidthCoefficientCount> coefficientTexts_;
    bool useOverrides_ = false;
};
