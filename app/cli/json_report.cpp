// Writing the report as JSON by hand: a handful of fixed fields, strings escaped.
#include "app/cli/json_report.h"

#include "app/driver/version.h"
#include "platform/pending_file.h"

#include <cerrno>
#include <cstdio>

namespace {

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

template <typename Number>
std::string optionalNumber(const std::optional<Number>& value)
{
    return value ? std::to_string(*value) : std::string("null");
}

std::string outputsArray(const std::vector<OutputRecord>& outputs, const std::string& indent)
{
    std::string text = "[";
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputRecord& output = outputs[i];
        text += (i == 0 ? "\n" : ",\n") + indent + "  {\"path\": " + jsonString(output.path) +
                ", \"bytes\": " + optionalNumber(output.bytes) + ", \"points\": " + optionalNumber(output.points) + "}";
    }
    return text + (outputs.empty() ? "]" : "\n" + indent + "]");
}

std::string errorsArray(const std::vector<ErrorRecord>& errors, const std::string& indent)
{
    std::string text = "[";
    for (size_t i = 0; i < errors.size(); ++i) {
        const ErrorRecord& error = errors[i];
        text += (i == 0 ? "\n" : ",\n") + indent + "  {\"code\": " + jsonString(error.code) +
                ", \"result\": " + optionalNumber(error.result) + ", \"errno\": " + optionalNumber(error.systemError) +
                ", \"item\": " + jsonString(error.item) + ", \"reason\": " + jsonString(error.reason) + "}";
    }
    return text + (errors.empty() ? "]" : "\n" + indent + "]");
}

std::string stringsArray(const std::vector<std::string>& strings)
{
    std::string text = "[";
    for (size_t i = 0; i < strings.size(); ++i)
        text += (i == 0 ? "" : ", ") + jsonString(strings[i]);
    return text + "]";
}

std::string pathsArray(const std::vector<std::string>& paths, const std::string& indent)
{
    std::string text = "[";
    for (size_t i = 0; i < paths.size(); ++i)
        text += (i == 0 ? "\n" : ",\n") + indent + "  {\"path\": " + jsonString(paths[i]) + "}";
    return text + (paths.empty() ? "]" : "\n" + indent + "]");
}

std::string header(const CliOptions& options)
{
    std::vector<std::string> formats;
    for (const CloudFormat format : options.formats)
        formats.push_back(cloudFormatInfo(format).keyword);
    std::string text = "  \"program\": \"qrlconvert\",\n";
    text += "  \"version\": " + jsonString(kQrlVersion) + ",\n";
    text += "  \"output_folder\": " + jsonString(options.outputFolder) + ",\n";
    return text + "  \"formats\": " + stringsArray(formats) + ",\n";
}

} // namespace

std::string dryRunReport(const PlanSummary& plan)
{
    std::string text = "{\n" + header(plan.options);
    text += "  \"dry_run\": true,\n";
    text += "  \"input_errors\": " + errorsArray(plan.inputErrors, "  ") + ",\n";
    text += "  \"outputs\": " + pathsArray(plan.runOutputs, "  ") + ",\n";
    text += "  \"inputs\": [";
    for (size_t i = 0; i < plan.inputs.size(); ++i) {
        const InputResult& input = plan.inputs[i];
        std::vector<std::string> paths;
        for (const OutputRecord& output : input.outputs)
            paths.push_back(output.path);
        text += i == 0 ? "\n" : ",\n";
        text += "    {\n";
        text += "      \"input\": " + jsonString(input.input) + ",\n";
        text += "      \"output_folder\": " + jsonString(input.outputFolder) + ",\n";
        text += "      \"outputs\": " + pathsArray(paths, "      ") + ",\n";
        text += "      \"errors\": " + errorsArray(input.errors, "      ") + "\n";
        text += "    }";
    }
    text += plan.inputs.empty() ? "]\n" : "\n  ]\n";
    return text + "}\n";
}

std::string jsonReport(const RunSummary& summary)
{
    size_t failed = 0;
    for (const InputResult& result : summary.results)
        failed += result.failed() ? 1 : 0;
    std::string text = "{\n" + header(summary.options);
    text += "  \"jobs\": " + std::to_string(summary.jobs) + ",\n";
    text += "  \"seconds\": " + number(summary.seconds) + ",\n";
    text += "  \"converted\": " + std::to_string(summary.results.size() - failed) + ",\n";
    text += "  \"failed\": " + std::to_string(failed + summary.inputErrors.size()) + ",\n";
    text += "  \"input_errors\": " + errorsArray(summary.inputErrors, "  ") + ",\n";
    text += "  \"outputs\": " + outputsArray(summary.runOutputs, "  ") + ",\n";
    text += "  \"kept\": " + stringsArray(summary.runKept) + ",\n";
    text += "  \"inputs\": [";
    for (size_t i = 0; i < summary.results.size(); ++i) {
        const InputResult& result = summary.results[i];
        text += i == 0 ? "\n" : ",\n";
        text += "    {\n";
        text += "      \"input\": " + jsonString(result.input) + ",\n";
        text += "      \"output_folder\": " + jsonString(result.outputFolder) + ",\n";
        text += std::string("      \"status\": ") + (result.failed() ? "\"failed\"" : "\"converted\"") + ",\n";
        text += "      \"seconds\": " + number(result.seconds) + ",\n";
        text += "      \"outputs\": " + outputsArray(result.outputs, "      ") + ",\n";
        text += "      \"kept\": " + stringsArray(result.kept) + ",\n";
        text += "      \"errors\": " + errorsArray(result.errors, "      ") + "\n";
        text += "    }";
    }
    text += summary.results.empty() ? "]\n" : "\n  ]\n";
    return text + "}\n";
}

int writeJsonReport(const std::string& target, const std::string& report)
{
    if (target == "-") {
        errno = 0;
        const bool written = std::fwrite(report.data(), 1, report.size(), stdout) == report.size() &&
                             std::fflush(stdout) == 0;
        return written ? 0 : errno != 0 ? errno : EIO;
    }
    return platform::writeWholeFile(target, report.data(), report.size());
}
