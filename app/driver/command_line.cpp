// Reading the batch command line into the converter's state.
#include "app/driver/command_line.h"

#include "app/driver/text_case.h"

// Two arguments are enough: the format keyword may be missing, in which case
// batchRequestFromArguments picks LAS.
bool isBatchCommandLine(const std::vector<std::string>& arguments) { return arguments.size() >= 2; }

namespace {

// The match ignores case, so "/SUPPORT" and "-Support" count as the switch; they are lower-cased
// to "/support" and "-support" first.
bool isSupportSwitch(const std::string& argument)
{
    const std::string lower = asciiLower(argument);
    return lower == "/support" || lower == "-support";
}

} // namespace

CommandLineRequest classifyCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineRequest request;
    // Help anywhere wins and returns at once. Version is only noted, so a later help still wins:
    // {"--version", "-h"} gives Help.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            request.kind = CommandLineKind::Help;
            return request;
        }
        if (argument == "--version")
            request.kind = CommandLineKind::Version;
    }
    if (request.kind == CommandLineKind::Version)
        return request;
    // The positions keep their meaning: a support switch in the format's place is read as the
    // format, as it always was; only arguments after the format must be switches.
    for (size_t i = 3; i < arguments.size(); ++i) {
        if (!isSupportSwitch(arguments[i])) {
            request.kind = CommandLineKind::UsageError;
            request.error = "unexpected argument \"" + arguments[i] + "\"";
            return request;
        }
    }
    // Reached only when every argument after the third is a support switch, so {"a.q4a", "out",
    // "las", "/support"} is a batch run.
    if (isBatchCommandLine(arguments)) {
        request.kind = CommandLineKind::Batch;
        return request;
    }
    // A single support switch names no file. Zero arguments, or one, leave the kind at Window.
    if (arguments.size() == 1 && !isSupportSwitch(arguments[0]))
        request.file = arguments[0];
    return request;
}

BatchRequest batchRequestFromArguments(const std::vector<std::string>& arguments)
{
    BatchRequest request;
    if (!arguments.empty())
        request.file = arguments[0];
    if (arguments.size() > 1)
        request.outputFolder = arguments[1];
    // "e57" becomes "E57". A missing or empty third argument gives "LAS".
    request.keyword = arguments.size() > 2 ? asciiUpper(arguments[2]) : std::string();
    if (request.keyword.empty())
        request.keyword = "LAS";
    return request;
}

bool applyBatchRequest(ConverterState& state, const BatchRequest& request)
{
    // Batch mode is entered even when the keyword is rejected, so the caller reports the error as
    // a batch run.
    state.batchMode = true;
    const std::optional<CloudFormat> format = cloudFormatFromKeyword(request.keyword);
    if (!format)
        return false;
    state.options.cloudFormat = *format;
    return true;
}

std::string knownFormatKeywords()
{
    std::string keywords;
    for (const CloudFormatInfo& info : cloudFormatTable()) {
        if (!keywords.empty())
            keywords += ", ";
        keywords += info.keyword;
    }
    return keywords;
}
