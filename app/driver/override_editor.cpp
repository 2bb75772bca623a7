// The pulse-width parameter editor's logic and the support button that opens it.
#include "app/driver/override_editor.h"

#include "app/driver/utility.h"
#include "archive/archive_reader.h"
#include "core/qls_file_stream.h"
#include "platform/file_system.h"
#include "raw/raw_file_reader.h"
#include "platform/utf8_path.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>

namespace {

constexpr const char* fnSection = "EDMFnCoeffs";
constexpr const char* coefficientKeys[kRawPulseWidthCoefficientCount] = {"A", "B", "C", "D", "E"};
// NaN marks a coefficient with no value. It is the default for INI reads and is saved for every
// coefficient beyond the chosen order.
constexpr double unset = std::numeric_limits<double>::quiet_NaN();
// List indexes 0 to 3 stand for NONE to CUBIC, matching orderNames. An order of 4 can come from
// the file but has no list entry.
constexpr int highestListOrder = 3;
constexpr int quarticOrder = 4;

bool exists(const std::string& path)
{
    std::error_code ignored;
    // The error_code overload makes a filesystem error read as "not found" instead of throwing.
    return std::filesystem::exists(platform::utf8Path(path), ignored);
}

} // namespace

std::string findOverrideEditorTarget(const FileLists& lists, OverrideEditorTarget& target)
{
    // The checks run in order, and the first one that fails gives its message.
    if (lists.mainList().empty())
        return "Load an Q4A file first.";
    const ListItem* selected = lists.mainList().selectedItem();
    if (selected == nullptr)
        return "Select an Q4A file from the list.";
    const std::string path = selected->path();
    if (!exists(path))
        return path + ": file not found.";
    QLSFileStream file;
    if (file.Open(path.c_str(), QLSFileStream::ofRead) != 0)
        return "Could not open the Q4A file.";

    bool rawScanFound = false;
    // The target is reset so that values from an earlier call cannot survive a failed search.
    target = OverrideEditorTarget{};
    {
        QLSArchiveFileReader archive(&file);
        if (archive.Read() == 0) {
            for (int i = 0; i < archive.GetFileCount(); ++i) {
                const char* name = archive.GetFileName(i);
                // Only entries whose name maps to the raw-scan type get a stream; every other
                // entry is skipped.
                QLSStream* entry = name != nullptr && getFileTypeFromName(name) == ftRawScan ? archive.GetStream(i)
                                                                                             : nullptr;
                if (entry == nullptr)
                    continue;
                rawScanFound = true;
                // A header-only read answers 1 and leaves the records filled; it needs no helper.
                platform::Workers callerOnly(1);
                QLSRawFileReader reader(callerOnly, entry);
                // A failed header read skips the entry but still counts as a raw scan found, and
                // the target keeps whatever an earlier entry filled in.
                if (reader.Read(true) != 1)
                    continue;
                reader.GetDescriptor(target.descriptor);
                reader.GetInstrument(target.instrument);
                // The first raw scan with a serial ends the search. Otherwise the target holds the
                // last header that was read successfully.
                if (!rawSerialNumber(target.descriptor).empty())
                    break;
            }
        }
    }
    if (!rawScanFound)
        return "Could not find any raw scan (Q4R).";
    // A serial that cannot name a folder is no serial (see isUsableSerial).
    if (!isUsableSerial(rawSerialNumber(target.descriptor)))
        return "Serial number not found.";
    // An empty string means the target is filled and the editor may open.
    return std::string();
}

PulseWidthOverrideEditor::PulseWidthOverrideEditor(const ValueOverrides& overrides, const OverrideEditorTarget& target,
                                                   MessageSink showMessage)
    : overrides_(overrides), target_(target), showMessage_(std::move(showMessage)),
      serial_(rawSerialNumber(target.descriptor))
{
}

std::string PulseWidthOverrideEditor::serialInfoText() const
{
    return "Editing parameters for LS with serial " + serial_;
}

void PulseWidthOverrideEditor::FormShow()
{
    // These defaults are shown when the INI file cannot be had. An order of -1 maps to list index
    // 0 (NONE), and every coefficient is unset.
    int order = -1;
    double coefficients[kRawPulseWidthCoefficientCount] = {unset, unset, unset, unset, unset};
    int use = 0;
    // GetIniFile may create the serial folder, and it has already shown its message when it
    // returns none.
    if (const std::optional<platform::IniFile> ini = GetIniFile()) {
        order = Utility::utIniReadInteger(*ini, fnSection, "Order", -1);
        for (int i = 0; i < kRawPulseWidthCoefficientCount; ++i)
            coefficients[i] = Utility::utIniReadDouble(*ini, fnSection, coefficientKeys[i], unset);
        use = Utility::utIniReadInteger(*ini, fnSection, "UseOverrides", 0);
    }
    ShowTheseValues(order, coefficients);
    useOverrides_ = use != 0;
}

void PulseWidthOverrideEditor::setOrderIndex(int index)
{
    // Anything outside 0 to 3 becomes -1, which disables every coefficient edit.
    orderIndex_ = index >= 0 && index <= highestListOrder ? index : -1;
}

bool PulseWidthOverrideEditor::coefficientEnabled(int i) const
{
    // A and B come with a straight line, each further coefficient with one degree more.
    return i >= 0 && i < kRawPulseWidthCoefficientCount && orderIndex_ >= std::max(i, 1);
}

void PulseWidthOverrideEditor::ShowTheseValues(int order, const double* coefficients)
{
    // Orders 1 to 3 map to themselves, 4 maps to -1, and any other value, including a missing -1,
    // maps to 0 (NONE).
    if (order >= 1 && order <= highestListOrder)
        orderIndex_ = order;
    else
        // A quartic has no list entry; the list then shows no order and every edit is disabled.
        orderIndex_ = order == quarticOrder ? -1 : 0;
    for (int i = 0; i < kRawPulseWidthCoefficientCount; ++i)
        coefficientTexts_[static_cast<size_t>(i)] = Utility::utDouble2Str(6, coefficients[i]);
}

void PulseWidthOverrideEditor::GetValsFromQ4A()
{
    // The instrument's order is taken as one above the list index. For example, 3 shows QUADRATIC,
    // and 0 or 1 shows NONE.
    ShowTheseValues(std::max(target_.instrument.pulseWidthOrder - 1, 0), target_.instrument.pulseWidthCoefficients);
}

void PulseWidthOverrideEditor::Ok()
{
    // With no list entry (-1), order 0 is saved with every coefficient unset.
    const int order = std::max(orderIndex_, 0);
    double coefficients[kRawPulseWidthCoefficientCount] = {unset, unset, unset, unset, unset};
    // Coefficients 0 through the order are parsed, which is one more than the order. Cubic saves A
    // to D, E stays NaN, and text that cannot be parsed saves NaN.
    if (order >= 1)
        for (int i = 0; i <= order; ++i)
            coefficients[i] = Utility::utStr2Double(coefficientTexts_[static_cast<size_t>(i)].c_str(), unset);
    // Without the INI file nothing is written; the message has already been shown.
    std::optional<platform::IniFile> ini = GetIniFile();
    if (!ini)
        return;
    Utility::utIniWriteInteger(*ini, fnSection, "Order", order);
    for (int i = 0; i < kRawPulseWidthCoefficientCount; ++i)
        Utility::utIniWriteDouble(*ini, fnSection, coefficientKeys[i], coefficients[i]);
    Utility::utIniWriteInteger(*ini, fnSection, "UseOverrides", useOverrides_ ? 1 : 0);
}

std::optional<platform::IniFile> PulseWidthOverrideEditor::GetIniFile() const
{
    const std::string folder = overrides_.serialFolder(serial_);
    // Only the serial's own folder is made; DataOverrides must be there already.
    if (!folder.empty() && !overrides_.serialFolderExists(serial_))
        platform::createFolder(folder.c_str());
    if (!overrides_.serialFolderExists(serial_)) {
        showMessage_("Error: could not create 'DataOverrides' subfolder.");
        return std::nullopt;
    }
    const std::string path = overrides_.iniPath(serial_);
    if (path.empty() || !overrides_.serialFolderExists(serial_)) {
        showMessage_("Error: could not get access to 'DataOverrides' subfolder.");
        return std::nullopt;
    }
    return platform::IniFile(path);
}
