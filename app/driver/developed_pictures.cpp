// Kept developments: hard links (or copies) in a private temporary folder.
#include "app/driver/developed_pictures.h"

#include "platform/file_system.h"
#include "platform/utf8_path.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

DevelopedPictures::~DevelopedPictures() { forget(); }

void DevelopedPictures::setActive(bool active)
{
    if (!active)
        forget();
    active_ = active;
}

void DevelopedPictures::keep(int entryIndex, const std::string& entryName, const std::string& developedPath)
{
    if (!active_)
        return;
    if (folder_.empty()) {
        folder_ = platform::createTempFolder("QrlManager-developed-");
        if (folder_.empty())
            return;
    }
    const std::string copy = folder_ + "/" + std::to_string(kept_.size()) + ".jpeg";
    std::error_code error;
    std::filesystem::create_hard_link(platform::utf8Path(developedPath), platform::utf8Path(copy), error);
    if (error) {
        error.clear();
        std::filesystem::copy_file(platform::utf8Path(developedPath), platform::utf8Path(copy), error);
    }
    if (!error)
        kept_[{entryIndex, entryName}] = copy;
}

std::string DevelopedPictures::find(int entryIndex, const std::string& entryName) const
{
    if (!active_)
        return {};
    const auto found = kept_.find({entryIndex, entryName});
    return found == kept_.end() ? std::string() : found->second;
}

void DevelopedPictures::forget()
{
    kept_.clear();
    if (folder_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(platform::utf8Path(folder_), ignored);
    folder_.clear();
}
