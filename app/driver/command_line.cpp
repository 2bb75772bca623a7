// Reading the batch command line into the converter's state.
#include "app/driver/command_line.h"

#include "app/driver/text_case.h"

bool isBatchCommandLine(const std::vector<std::string>& arguments) { return arguments.size() >= 2; }

BatchRequest batchRequestFromArguments(const std::vector<std::string>& arguments)
{
    BatchRequest request;
    if (!arguments.empty())
        request.file = arguments[0];
    if (arguments.size() > 1)
        request.outputFolder = arguments[1];
    request.keyword = arguments.size() > 2 ? asciiUpper(arguments[2]) : std::string();
    if (request.keyword.empty())
        request.keyword = "LAS";
    return request;
}

bool applyBatchRequest(ConverterState& state, const BatchRequest& request)
{
    state.batchMode = true;
    state.batchOutputFolder = request.outputFolder;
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
