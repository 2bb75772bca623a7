// Each join asked of a library object of its own through the structured-export interface, into
// a name beside the output, then put in place as every output is.
#include "app/driver/campaign_files.h"

#include "app/driver/file_copy.h"
#include "app/driver/output_names.h"
#include "app/driver/utf16_path.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using Join = std::function<HRESULT(IQrlStructuredExport& structured, const char16_t* const* files, int32_t count,
                                   const char16_t* output)>;

// Allocates a library cloud object of its own, asks it for the structured-export interface and
// hands the join the station paths as UTF-16. It returns E_FAIL when the allocation fails, and
// QueryInterface's own answer, without calling the join, when the interface is refused.
HRESULT joinStations(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                     const std::string& path, const Join& join)
{
    IQrlPointCloud* cloud = nullptr;
    if (nuboAlloc(&IID_IQrlPointCloud, reinterpret_cast<void**>(&cloud)) != S_OK || !cloud)
        return E_FAIL;
    IQrlStructuredExport* structured = nullptr;
    HRESULT result = cloud->QueryInterface(IID_IQrlStructuredExport, reinterpret_cast<void**>(&structured));
    if (result == S_OK && structured) {
        // names owns the UTF-16 strings and pointers only points into them, so names must outlive
        // pointers; both live until the join returns.
        std::vector<std::u16string> names;
        for (const std::string& file : stationFiles)
            names.push_back(utf16FromUtf8(file));
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        // The output path's UTF-16 temporary lives until the end of this full expression, so it
        // stays valid for the whole join.
        result = join(*structured, pointers.data(), int32_t(pointers.size()), utf16FromUtf8(path).c_str());
        structured->Release();
    }
    // The interface is released before the cloud that gave it out.
    cloud->Release();
    return result;
}

std::string joinIntoPlace(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                          const std::string& outputPath, bool backup, const Join& join)
{
    // Empty input is refused before any library object is allocated.
    if (stationFiles.empty())
        return "no station was written in that format";
    const std::filesystem::path output(outputPath);
    // The joined file goes into the output's own folder, for example "/out/campaign.e57" is joined
    // as "/out/.joining-campaign.e57".
    const std::string joined = (output.parent_path() / (".joining-" + output.filename().string())).string();
    const HRESULT result = joinStations(nuboAlloc, stationFiles, joined, join);
    // A write failure's HRESULT carries a system error number, reported as its text; any other
    // failure is put down to a station file that cannot be read.
    if (qrlNuboIsWriteFailure(result))
        return "cannot write " + outputPath + ": " + std::strerror(qrlNuboWriteError(result));
    if (result != S_OK)
        return "cannot write " + outputPath + ": a station's file cannot be read";
    // When putting the file in place fails, the joined file is removed so that nothing hidden is
    // left beside the output.
    if (const int error = Utility::utCopyFile(joined, outputPath, backup); error != 0) {
        std::remove(joined.c_str());
        return "cannot write " + outputPath + ": " + std::strerror(error);
    }
    return {};
}

} // namespace

std::string writeCampaignE57(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                             const std::string& folder, bool backup)
{
    // The E57 output always has the fixed name in the folder; this lambda captures nothing.
    return joinIntoPlace(nuboAlloc, stationFiles, withTrailingDelimiter(folder) + kCampaignE57Name, backup,
                         [](IQrlStructuredExport& structured, const char16_t* const* files, int32_t count,
                            const char16_t* output) { return structured.ExportCampaignE57(files, count, output); });
}

std::string writeMergedCloud(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                             double spacing, int32_t format, const std::string& outputPath, bool backup)
{
    // spacing and format are captured by reference; they are read only while joinIntoPlace runs,
    // within this call.
    return joinIntoPlace(nuboAlloc, stationFiles, outputPath, backup,
                         [&](IQrlStructuredExport& structured, const char16_t* const* files, int32_t count,
                             const char16_t* output) {
                             return structured.ExportMergedCloud(files, count, spacing, format, output);
                         });
}
