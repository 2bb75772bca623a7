// The join asked of a library object of its own through the structured-export interface.
#include "app/driver/campaign_e57.h"

#include "app/driver/file_copy.h"
#include "app/driver/output_names.h"
#include "app/driver/utf16_path.h"

#include <cstdio>
#include <cstring>

namespace {

// The library's join into path; S_OK or its answer.
HRESULT joinStations(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles, const std::string& path)
{
    IQrlPointCloud* cloud = nullptr;
    if (nuboAlloc(&IID_IQrlPointCloud, reinterpret_cast<void**>(&cloud)) != S_OK || !cloud)
        return E_FAIL;
    IQrlStructuredExport* structured = nullptr;
    HRESULT result = cloud->QueryInterface(IID_IQrlStructuredExport, reinterpret_cast<void**>(&structured));
    if (result == S_OK && structured) {
        std::vector<std::u16string> names;
        for (const std::string& file : stationFiles)
            names.push_back(utf16FromUtf8(file));
        std::vector<const char16_t*> pointers;
        for (const std::u16string& name : names)
            pointers.push_back(name.c_str());
        result = structured->ExportCampaignE57(pointers.data(), int32_t(pointers.size()), utf16FromUtf8(path).c_str());
        structured->Release();
    }
    cloud->Release();
    return result;
}

} // namespace

std::string writeCampaignE57(NuboAllocFunction nuboAlloc, const std::vector<std::string>& stationFiles,
                             const std::string& folder, bool backup)
{
    if (stationFiles.empty())
        return "no station was written as E57";
    // Joined beside the output under a name of its own, then put in place as every output is.
    const std::string outputPath = withTrailingDelimiter(folder) + kCampaignE57Name;
    const std::string joined = withTrailingDelimiter(folder) + ".joining-" + kCampaignE57Name;
    const HRESULT result = joinStations(nuboAlloc, stationFiles, joined);
    if (qrlNuboIsWriteFailure(result))
        return "cannot write " + outputPath + ": " + std::strerror(qrlNuboWriteError(result));
    if (result != S_OK)
        return "cannot write " + outputPath + ": a station's E57 file cannot be read";
    if (const int error = Utility::utCopyFile(joined, outputPath, backup); error != 0) {
        std::remove(joined.c_str());
        return "cannot write " + outputPath + ": " + std::strerror(error);
    }
    return {};
}
